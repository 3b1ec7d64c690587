#include "platform/base/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/base/FileDescriptor.h"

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
    // A regular file (or a new one) is written beside itself and renamed into
    // place, so that a full disk never leaves an earlier export cut short;
    // anything else (a terminal, a pipe, /dev/stdout) is written as it is.
    struct stat info {};
    const bool inPlace = ::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
    const std::string temporary = inPlace ? file : file + ".new-" + std::to_string(::getpid());
    FileDescriptor fd(::open(
        temporary.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (inPlace ? O_TRUNC : O_EXCL | O_NOFOLLOW), 0600));
    if (!fd.IsOpen()) {
        return Fail(file, error);
    }
    const auto failed = [&] {
        Fail(file, error);
        if (!inPlace) {
            ::unlink(temporary.c_str());
        }
        return false;
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.Get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return failed();
        }
        written += static_cast<std::size_t>(n);
    }
    // A late write error shows only when the data reaches the disk or the file is closed.
    if (!inPlace && ::fsync(fd.Get()) != 0) {
        return failed();
    }
    if (!fd.Close()) {
        return failed();
    }
    if (!inPlace && ::rename(temporary.c_str(), file.c_str()) != 0) {
        return failed();
    }
    return true;
}

}  // namespace vnr
