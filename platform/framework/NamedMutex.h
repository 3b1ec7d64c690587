// NamedMutex: a process-wide mutex named in a device's namespace of named
// objects.
//
// The mutex is a lock file in the namespace folder. Every handle holds a
// shared flock on it for as long as it is open, so the mutex exists exactly
// while some process holds a handle, and the kernel drops a handle's lock when
// its process dies in any way, SIGKILL included.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"

namespace vnr {

class NamedMutex {
public:
    // Opens the mutex `name` in `folder`, creating the folder (mode 0700) and
    // the lock file when needed. `error` is ERROR_SUCCESS when no other handle
    // held the mutex, ERROR_ALREADY_EXISTS when one did (the returned handle
    // then holds it too), or the reason of a failure, with nothing held.
    static NamedMutex Create(const std::filesystem::path& folder, std::string_view name, LONG& error);

    NamedMutex() = default;
    NamedMutex(NamedMutex&& other) noexcept;
    NamedMutex& operator=(NamedMutex&& other) noexcept;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    ~NamedMutex();

    // Attributes
    bool IsOpen() const { return m_fd >= 0; }

    // Operations
    void Close();

    // The lock file's name for a mutex name: the name with every byte that is
    // not a letter, digit, '.', '_' or '-' written as %XX, so that any name
    // (slashes included) stays one entry of the folder; a very long name keeps
    // its first part and a hash of the whole.
    static std::string FileNameFor(std::string_view name);

private:
    explicit NamedMutex(int fd) : m_fd(fd) {}

    int m_fd = -1;
};

// Makes `folder` and its missing parents with mode 0700; false on failure.
bool EnsurePrivateFolder(const std::filesystem::path& folder);

// The system error code for an errno value.
LONG ErrorFromErrno(int error);

}  // namespace vnr
