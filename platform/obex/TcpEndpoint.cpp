#include "platform/obex/TcpEndpoint.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace vnr::obex {

std::string TcpEndpoint::Text() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<TcpEndpoint> ParseTcpEndpoint(std::string_view text, std::uint16_t defaultPort) {
    TcpEndpoint endpoint;
    endpoint.port = defaultPort;
    std::string_view port;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        endpoint.host = std::string(text.substr(1, close - 1));
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':')) {
                return std::nullopt;
            }
            port = rest.substr(1);
            if (port.empty()) {
                return std::nullopt;
            }
        }
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon != std::string_view::npos) {
            if (text.find(':') != colon) {
                return std::nullopt;  // an IPv6 address needs its brackets
            }
            port = text.substr(colon + 1);
            if (port.empty()) {
                return std::nullopt;
            }
            text = text.substr(0, colon);
        }
        endpoint.host = std::string(text);
    }
    if (endpoint.host.empty() || endpoint.host.find_first_of("/?#@ \t") != std::string::npos) {
        return std::nullopt;
    }
    if (!port.empty()) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc() || end != port.data() + port.size() || value > 65535) {
            return std::nullopt;
        }
        endpoint.port = static_cast<std::uint16_t>(value);
    }
    return endpoint;
}

namespace {

struct AddressList {
    addrinfo* first = nullptr;
    ~AddressList() {
        if (first != nullptr) {
            ::freeaddrinfo(first);
        }
    }
};

bool Resolve(const TcpEndpoint& endpoint, bool passive, AddressList* list) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    const std::string port = std::to_string(endpoint.port);
    return ::getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &list->first) == 0;
}

ConnectResult ConnectOne(const addrinfo& address, Clock::time_point deadline, FileDescriptor* socket) {
    FileDescriptor fd(
        ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol));
    if (!fd.IsOpen()) {
        return ConnectResult::Unknown;
    }
    if (::connect(fd.Get(), address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            return ConnectResult::Refused;
        }
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return ConnectResult::TimedOut;
            }
            pollfd ready{fd.Get(), POLLOUT, 0};
            const int n = ::poll(&ready, 1, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n > 0) {
                break;
            }
            if (n < 0) {
                return ConnectResult::Refused;
            }
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            return ConnectResult::Refused;
        }
    }
    *socket = std::move(fd);
    return ConnectResult::Connected;
}

}  // namespace

ConnectResult ConnectTcp(const TcpEndpoint& endpoint, Clock::time_point deadline, FileDescriptor* socket) {
    AddressList list;
    if (!Resolve(endpoint, false, &list)) {
        return ConnectResult::Unknown;
    }
    ConnectResult result = ConnectResult::Refused;
    for (const addrinfo* address = list.first; address != nullptr; address = address->ai_next) {
        result = ConnectOne(*address, deadline, socket);
        if (result == ConnectResult::Connected || result == ConnectResult::TimedOut) {
            return result;
        }
    }
    return result;
}

FileDescriptor ListenTcp(const TcpEndpoint& endpoint, std::uint16_t* bound, std::string* problem) {
    AddressList list;
    if (!Resolve(endpoint, true, &list) || list.first == nullptr) {
        *problem = "cannot find the address " + endpoint.host;
        return FileDescriptor();
    }
    const addrinfo& address = *list.first;
    FileDescriptor fd(::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol));
    if (!fd.IsOpen()) {
        *problem = std::string("cannot make a socket: ") + std::strerror(errno);
        return FileDescriptor();
    }
    const int yes = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd.Get(), address.ai_addr, address.ai_addrlen) != 0 || ::listen(fd.Get(), 16) != 0) {
        *problem = "cannot listen on " + endpoint.Text() + ": " + std::strerror(errno);
        return FileDescriptor();
    }
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &size);
    *bound = local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    return fd;
}

}  // namespace vnr::obex
