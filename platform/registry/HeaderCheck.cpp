#include "platform/registry/HeaderCheck.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/registry/PageChecksums.h"
#include "platform/registry/Schema.h"
#include "platform/registry/Storage.h"

namespace vnr::registry {

namespace {

std::uint32_t BigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

bool CheckHeader(const std::filesystem::path& file, std::string& problem, FileState& state) {
    // Without O_NONBLOCK a FIFO in its place would wait for a writer for good.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        problem = "cannot be read" + Reason(errno);
        return false;
    }
    struct stat& st = state.info;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        problem = "is not a regular file";
        return false;
    }
    // SQLite opens its log files without asking; one that is not a file (a
    // FIFO would make it wait for good) is refused here.
    for (const char* suffix : kSqliteFileSuffixes) {
        struct stat log {};
        if (::lstat((file.string() + suffix).c_str(), &log) == 0) {
            if (!S_ISREG(log.st_mode)) {
                ::close(fd);
                problem = std::string("has a ") + suffix + " file that is not a regular file";
                return false;
            }
            if (std::strcmp(suffix, "-shm") != 0 && log.st_size > 0) {
                state.logPending = true;
            }
        }
    }
    std::array<unsigned char, 100> header{};
    ssize_t got = ::pread(fd, header.data(), header.size(), 0);
    int readError = errno;
    ::close(fd);
    if (got < 0) {
        problem = "cannot be read" + Reason(readError);
        return false;
    }
    if (got < static_cast<ssize_t>(header.size()) || std::memcmp(header.data(), "SQLite format 3", 16) != 0) {
        problem = "is not a registry database (it is not an SQLite database, or it is damaged)";
        return false;
    }
    if (BigEndian32(&header[68]) != schema::kApplicationId) {
        problem = "is not a registry database (it is an SQLite database of another kind)";
        return false;
    }
    std::uint32_t version = BigEndian32(&header[60]);
    if (version != schema::kVersion && version != schema::kVersion2 && version != schema::kVersion1) {
        problem = "holds a registry of another version (" + std::to_string(version) + ")";
        return false;
    }
    // Registries are always made in WAL mode: in UTF-8 since version 3, in UTF-16 before.
    const std::uint32_t encoding = BigEndian32(&header[56]);
    if (header[18] != 2 || header[19] != 2 ||
        (encoding != SQLITE_UTF16LE && (encoding != SQLITE_UTF8 || version != schema::kVersion))) {
        problem = "is damaged (its header does not match a registry)";
        return false;
    }
    state.names = encoding == SQLITE_UTF8 ? NameEncoding::Utf8 : NameEncoding::Utf16;
    // Page checksums, or none yet.
    if (header[20] != 0 && header[20] != kChecksumBytes) {
        problem = "is damaged (its header does not match a registry)";
        return false;
    }
    state.reserve = header[20];
    return true;
}

}  // namespace vnr::registry
