// FileDescriptor: owns one open file descriptor.
#pragma once

#include <unistd.h>

#include <utility>

namespace ceappmgr {

class FileDescriptor {
public:
    FileDescriptor() = default;
    // Takes over the descriptor: from here on the caller must not close it. A negative number
    // counts as closed.
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        // Without this check, assigning an object to itself would close the descriptor it is meant
        // to keep.
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    void Reset() {
        if (m_fd >= 0) {
            close(m_fd);
            // Forgets the number at once, because the system may hand it out again and a second
            // close would hit someone else's file.
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
};

}  // namespace ceappmgr
