// OBEX over TCP: where a peer listens (HOST[:PORT], port 650 by default),
// connecting to it within a deadline, and listening for peers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/FileDescriptor.h"
#include "platform/obex/PacketLink.h"

namespace vnr::obex {

inline constexpr std::uint16_t kObexTcpPort = 650;

struct TcpEndpoint {
    std::string host;  // without the brackets of an IPv6 address
    std::uint16_t port = kObexTcpPort;

    // "HOST:PORT", with brackets around an IPv6 address.
    std::string Text() const;
};

// HOST, HOST:PORT, [IPV6] or [IPV6]:PORT; null when it is none of them.
std::optional<TcpEndpoint> ParseTcpEndpoint(std::string_view text, std::uint16_t defaultPort = kObexTcpPort);

enum class ConnectResult { Connected, Refused, TimedOut, Unknown };

// A connected socket, or the reason there is none.
ConnectResult ConnectTcp(const TcpEndpoint& endpoint, Clock::time_point deadline, FileDescriptor* socket);

// A listening socket (port 0 takes a free one); *bound is the port it got.
FileDescriptor ListenTcp(const TcpEndpoint& endpoint, std::uint16_t* bound, std::string* problem);

}  // namespace vnr::obex
