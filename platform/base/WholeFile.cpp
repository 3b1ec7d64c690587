#include "platform/base/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/base/FileDescriptor.h"
#include "platform/base/Leftovers.h"

namespace vnr {

namespace {

bool Fail(const std::string& file, std::string& error) {
    error = file + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool ReadWholeFile(const std::string& file, std::string& bytes, std::string& error, std::size_t maxBytes) {
    const std::string shownName = file == "-" ? std::string("standard input") : file;
    FileDescriptor opened;
    if (file != "-") {
        opened = FileDescriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (!opened.IsOpen()) {
            return Fail(file, error);
        }
    }
    const int fd = file == "-" ? STDIN_FILENO : opened.Get();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Fail(shownName, error);
        }
        if (n == 0) {
            return true;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > maxBytes) {
            error = shownName + ": larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MiB";
            return false;
        }
    }
}

bool PieceReader::Open(const std::string& file, std::string& error) {
    m_shownName = file == "-" ? std::string("standard input") : file;
    if (file == "-") {
        m_fd = STDIN_FILENO;
        return true;
    }
    m_opened = FileDescriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!m_opened.IsOpen()) {
        return Fail(file, error);
    }
    m_fd = m_opened.Get();
    return true;
}

bool PieceReader::Read(std::string& piece, std::string& error) {
    piece.resize(65536);
    for (;;) {
        const ssize_t n = ::read(m_fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            piece.clear();
            return Fail(m_shownName, error);
        }
        piece.resize(static_cast<std::size_t>(n));
        return true;
    }
}

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// A file written whole beside its target and then put in its place. Where
// the file system allows, it has no name until it is complete, so that a
// killed writer leaves nothing; elsewhere it is named after this process, so
// that the next writer knows what a killed one left and removes it.
class FileBeside {
public:
    explicit FileBeside(const std::string& file) : m_file(file) {
        const std::filesystem::path path(file);
        m_folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
        m_prefix = path.filename().string() + ".new-";
        RemoveLeftovers(m_folder, m_prefix);
        m_temporary = (m_folder / NameOfThisProcess(m_prefix)).string();
        // One of this process's own name can only be a dead process's.
        ::unlink(m_temporary.c_str());
        // The unnamed file is named through /proc, without which it could not be.
        if (::access("/proc/self/fd", X_OK) == 0) {
            m_fd = FileDescriptor(::open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        }
        if (m_fd.IsOpen()) {
            return;
        }
        m_named = true;
        m_fd = FileDescriptor(
            ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    }
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;
    ~FileBeside() {
        if (m_named) {
            ::unlink(m_temporary.c_str());
        }
    }

    int Get() const { return m_fd.Get(); }
    bool IsOpen() const { return m_fd.IsOpen(); }

    // The data reaches the disk before the file takes its target's place, so
    // that a full disk or a crash never leaves an earlier file cut short.
    bool PutInPlace() {
        if (::fsync(m_fd.Get()) != 0) {
            return false;
        }
        if (!m_named) {
            const std::string self = "/proc/self/fd/" + std::to_string(m_fd.Get());
            // No target yet: the finished file gets its name and nothing else is made.
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_file.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                return m_fd.Close();
            }
            if (errno != EEXIST) {
                return false;
            }
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                return false;
            }
            m_named = true;
        }
        if (!m_fd.Close() || ::rename(m_temporary.c_str(), m_file.c_str()) != 0) {
            return false;
        }
        m_named = false;
        return true;
    }

private:
    std::string m_file;
    std::filesystem::path m_folder;
    std::string m_prefix;
    FileDescriptor m_fd;
    bool m_named = false;
    std::string m_temporary;
};

}  // namespace

bool WriteWholeFile(const std::string& file, std::string_view bytes, std::string& error) {
    if (file == "-") {
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        if (!std::cout) {
            error = "cannot write to standard output";
            return false;
        }
        return true;
    }
    // A regular file (or a new one) is written beside itself and put in its
    // place; anything else (a terminal, a pipe, /dev/stdout) is written as it is.
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (!fd.IsOpen() || !WriteAll(fd.Get(), bytes) || !fd.Close()) {
            return Fail(file, error);
        }
        return true;
    }
    FileBeside beside(file);
    if (!beside.IsOpen() || !WriteAll(beside.Get(), bytes) || !beside.PutInPlace()) {
        return Fail(file, error);
    }
    return true;
}

}  // namespace vnr
