// Whole OBEX packets over a connected stream socket, each read and write
// bounded by a deadline, so that a peer that stops answering never holds the
// caller longer than it allows.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace vnr::obex {

using Clock = std::chrono::steady_clock;

enum class LinkResult {
    Ok,
    Closed,     // the peer closed the connection (or reset it)
    TimedOut,   // the deadline passed first
    TooLong,    // the packet says it is longer than the reader takes
    Malformed,  // a length field shorter than a packet's code and length
    Failed,     // another error of the socket
};

class PacketLink {
public:
    // The link does not own the descriptor; it makes it non-blocking.
    explicit PacketLink(int fd);

    LinkResult Send(const std::string& packet, Clock::time_point deadline);
    // One whole packet (code, length and the rest) into *packet.
    LinkResult Receive(std::string* packet, std::size_t maxLength, Clock::time_point deadline);

private:
    // Waits until the descriptor is ready for `events` or the deadline passes.
    LinkResult WaitFor(short events, Clock::time_point deadline);
    LinkResult ReadExactly(char* into, std::size_t count, Clock::time_point deadline);

    int m_fd;
};

}  // namespace vnr::obex
