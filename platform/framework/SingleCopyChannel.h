// FrontRequestChannel: the per-process socket in a device's run/ folder on
// which a process takes requests to bring one of its windows to the front.
//
// A request is one datagram naming the window. The socket does not block, so
// the message loop can poll it with the rest of its file descriptors.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vnr {

class FrontRequestChannel {
public:
    // Binds the socket of process `pid` in `folder`, replacing one left by a
    // dead process with the same id. Nothing is open when it fails.
    static FrontRequestChannel Listen(const std::filesystem::path& folder, pid_t pid);

    FrontRequestChannel() = default;
    FrontRequestChannel(FrontRequestChannel&& other) noexcept;
    FrontRequestChannel& operator=(FrontRequestChannel&& other) noexcept;
    FrontRequestChannel(const FrontRequestChannel&) = delete;
    FrontRequestChannel& operator=(const FrontRequestChannel&) = delete;
    // Closes the socket and removes its file.
    ~FrontRequestChannel();

    // Attributes
    bool IsOpen() const { return m_socket >= 0; }
    // For polling: readable when a request waits.
    int Descriptor() const { return m_socket; }

    // Operations
    // Every request waiting now, in arrival order; malformed datagrams are
    // dropped.
    std::vector<std::uint64_t> TakeRequests();
    void Close();

    static std::string FileNameFor(pid_t pid);

private:
    int m_socket = -1;
    std::filesystem::path m_path;
};

enum class FrontRequestResult { Delivered, NoListener };

// Asks process `pid` to bring `window` to the front. NoListener when no live
// socket takes it (the process has gone, or never listened).
FrontRequestResult SendFrontRequest(const std::filesystem::path& folder, pid_t pid, std::uint64_t window);

// The text of a request, and back.
std::string FormatFrontRequest(std::uint64_t window);
std::optional<std::uint64_t> ParseFrontRequest(std::string_view datagram);

}  // namespace vnr
