#include "platform/obex/PacketLink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/obex/ObexPacket.h"

namespace vnr::obex {

PacketLink::PacketLink(int fd) : m_fd(fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

LinkResult PacketLink::WaitFor(short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return LinkResult::TimedOut;
        }
        pollfd ready{m_fd, events, 0};
        const int n = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return LinkResult::Failed;
        }
        if (n > 0) {
            return LinkResult::Ok;
        }
    }
}

LinkResult PacketLink::Send(const std::string& packet, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < packet.size()) {
        // MSG_NOSIGNAL: a peer gone is a result here, not a SIGPIPE.
        const ssize_t n = ::send(m_fd, packet.data() + sent, packet.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (const LinkResult waited = WaitFor(POLLOUT, deadline); waited != LinkResult::Ok) {
                return waited;
            }
            continue;
        }
        return errno == EPIPE || errno == ECONNRESET ? LinkResult::Closed : LinkResult::Failed;
    }
    return LinkResult::Ok;
}

LinkResult PacketLink::ReadExactly(char* into, std::size_t count, Clock::time_point deadline) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::recv(m_fd, into + got, count - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            return LinkResult::Closed;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (const LinkResult waited = WaitFor(POLLIN, deadline); waited != LinkResult::Ok) {
                return waited;
            }
            continue;
        }
        return errno == ECONNRESET ? LinkResult::Closed : LinkResult::Failed;
    }
    return LinkResult::Ok;
}

LinkResult PacketLink::Receive(std::string* packet, std::size_t maxLength, Clock::time_point deadline) {
    packet->assign(kPacketPrefix, '\0');
    if (const LinkResult read = ReadExactly(packet->data(), kPacketPrefix, deadline);
        read != LinkResult::Ok) {
        return read;
    }
    const std::size_t length = PacketLengthOf(*packet);
    if (length < kPacketPrefix) {
        return LinkResult::Malformed;
    }
    if (length > maxLength) {
        return LinkResult::TooLong;
    }
    packet->resize(length);
    return ReadExactly(packet->data() + kPacketPrefix, length - kPacketPrefix, deadline);
}

}  // namespace vnr::obex
