/*
 * Passes short text datagrams between processes over Unix sockets, with one socket file per
 * listening process. The listener binds its file and later drains whatever has queued. A sender
 * builds the same file name from the other process's id, so the two sides share only the folder,
 * the naming rule and the text format. Both reach the folder through an address helper that has to
 * outlive the bind or send using it.
 */
#include "platform/framework/SingleCopyChannel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace vnr {
namespace {

constexpr std::string_view kVerb = "front ";
// The longest valid request is 26 bytes: 6 for the verb and 20 for the largest 64-bit number.
constexpr std::size_t kLongestRequest = 64;

// Socket addresses hold at most 107 bytes of path, and a device folder may be
// deeper than that; the folder is reached through a descriptor of it in
// /proc/self/fd, whose path is always short.
class FolderAddress {
public:
    FolderAddress(const std::filesystem::path& folder, const std::string& fileName)
        : m_dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (m_dir < 0) return;
        const std::string path = "/proc/self/fd/" + std::to_string(m_dir) + "/" + fileName;
        // sun_path has 108 bytes and the closing zero takes one. A path such as
        // "/proc/self/fd/5/front-123.sock" needs only 30 characters, however deep the folder is.
        if (path.size() >= sizeof m_address.sun_path) return;
        m_address.sun_family = AF_UNIX;
        std::memcpy(m_address.sun_path, path.c_str(), path.size() + 1);
        m_valid = true;
    }
    FolderAddress(const FolderAddress&) = delete;
    FolderAddress& operator=(const FolderAddress&) = delete;
    ~FolderAddress() {
        if (m_dir >= 0) ::close(m_dir);
    }
    bool IsValid() const { return m_valid; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t Size() const { return sizeof m_address; }

private:
    // Kept open as long as the object lives, since the path in m_address resolves through this
    // descriptor number.
    int m_dir;
    sockaddr_un m_address{};
    bool m_valid = false;
};

}  // namespace

std::string FrontRequestChannel::FileNameFor(pid_t pid) {
    return "front-" + std::to_string(pid) + ".sock";
}

std::string FormatFrontRequest(std::uint64_t window) {
    return std::string(kVerb) + std::to_string(window);
}

std::optional<std::uint64_t> ParseFrontRequest(std::string_view datagram) {
    if (datagram.size() <= kVerb.size() || datagram.substr(0, kVerb.size()) != kVerb) return std::nullopt;
    const std::string_view number = datagram.substr(kVerb.size());
    std::uint64_t window = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), window);
    // The whole rest must be digits and fit 64 bits: "front 42" gives 42, while "front 42x",
    // "front -1" and "front 0" give nothing.
    if (ec != std::errc{} || end != number.data() + number.size() || window == 0) return std::nullopt;
    return window;
}

FrontRequestChannel FrontRequestChannel::Listen(const std::filesystem::path& folder, pid_t pid) {
    FrontRequestChannel channel;
    const std::string fileName = FileNameFor(pid);
    FolderAddress address(folder, fileName);
    if (!address.IsValid()) return channel;
    // Non-blocking, because TakeRequests reads until recv fails; a blocking socket would hang
    // there once the queue is empty.
    const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (sock < 0) return channel;
    // A socket file under our own id can only be a dead process's.
    ::unlink((folder / fileName).c_str());
    if (::bind(sock, address.Get(), address.Size()) != 0) {
        ::close(sock);
        return channel;
    }
    channel.m_socket = sock;
    // Close needs the plain path; the /proc one stops working when address is destroyed on return.
    channel.m_path = folder / fileName;
    return channel;
}

FrontRequestChannel::FrontRequestChannel(FrontRequestChannel&& other) noexcept
    : m_socket(other.m_socket), m_path(std::move(other.m_path)) {
    // The emptied source has nothing left to close, so its destructor cannot remove the file now
    // owned here.
    other.m_socket = -1;
    other.m_path.clear();
}

FrontRequestChannel& FrontRequestChannel::operator=(FrontRequestChannel&& other) noexcept {
    if (this != &other) {
        Close();
        m_socket = other.m_socket;
        m_path = std::move(other.m_path);
        other.m_socket = -1;
        other.m_path.clear();
    }
    return *this;
}

FrontRequestChannel::~FrontRequestChannel() {
    Close();
}

void FrontRequestChannel::Close() {
    if (m_socket < 0) return;
    ::close(m_socket);
    ::unlink(m_path.c_str());
    m_socket = -1;
    m_path.clear();
}

std::vector<std::uint64_t> FrontRequestChannel::TakeRequests() {
    std::vector<std::uint64_t> windows;
    if (m_socket < 0) return windows;
    char buffer[kLongestRequest + 1];
    for (;;) {
        // MSG_TRUNC makes recv return the datagram's full length even when the buffer cuts it, so
        // n can exceed the buffer and must be checked before it serves as a length.
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (static_cast<std::size_t>(n) > kLongestRequest) continue;
        if (const auto window = ParseFrontRequest(std::string_view(buffer, static_cast<std::size_t>(n)))) {
            windows.push_back(*window);
        }
    }
    return windows;
}

FrontRequestResult SendFrontRequest(const std::filesystem::path& folder, pid_t pid, std::uint64_t window) {
    FolderAddress address(folder, FrontRequestChannel::FileNameFor(pid));
    if (!address.IsValid()) return FrontRequestResult::NoListener;
    const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return FrontRequestResult::NoListener;
    const std::string request = FormatFrontRequest(window);
    ssize_t sent;
    do {
        // A socket file left behind by a dead process refuses the datagram, which ends as
        // NoListener.
        sent = ::sendto(sock, request.data(), request.size(), MSG_DONTWAIT | MSG_NOSIGNAL, address.Get(),
                        address.Size());
    } while (sent < 0 && errno == EINTR);
    // Saved first, as close may change errno.
    const int error = sent < 0 ? errno : 0;
    ::close(sock);
    // A full queue means the copy runs and has the same request waiting.
    if (sent == static_cast<ssize_t>(request.size()) || error == EAGAIN) return FrontRequestResult::Delivered;
    return FrontRequestResult::NoListener;
}

}  // namespace vnr
