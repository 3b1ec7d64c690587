#include "platform/registry/ReadOnlyStorage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vnr::registry {

namespace {

// Whether this process may write path, by its effective ids and capabilities.
bool MayWrite(const std::filesystem::path& path, std::string& why) {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) {
        return true;
    }
    if (errno == ENOENT) {
        return true;  // nothing there to stop a write
    }
    why = std::strerror(errno);
    return false;
}

// A file name as a URI path: every byte but the unreserved ones and '/' escaped.
std::string UriPath(const std::string& path) {
    std::string uri;
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

}  // namespace

std::string WhyReadOnly(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    struct statvfs mounted {};
    if (::statvfs(folder.c_str(), &mounted) == 0 && (mounted.f_flag & ST_RDONLY) != 0) {
        return std::strerror(EROFS);
    }
    std::string why;
    if (!MayWrite(folder, why) || !MayWrite(file, why)) {
        return why;
    }
    return {};
}

std::string ReadOnlyProblem(const std::string& why) {
    return "the registry is read-only here (" + why + ")";
}

std::string ReadOnlyLine(const std::filesystem::path& file, const std::string& why) {
    return "registry: " + file.string() + ": " + ReadOnlyProblem(why);
}

SqliteOpening ReadOnlyOpening(const std::filesystem::path& file, bool logPending) {
    struct stat index {};
    if (logPending || ::stat((file.string() + "-shm").c_str(), &index) == 0) {
        // SQLite reads the log through the index it finds, read-only; a log
        // without one cannot be read here, and the open says so.
        return {file.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX};
    }
    return UnchangingOpening(file);
}

SqliteOpening UnchangingOpening(const std::filesystem::path& file) {
    const std::string absolute = std::filesystem::absolute(file).lexically_normal().string();
    return {"file:" + UriPath(absolute) + "?immutable=1",
            SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI};
}

}  // namespace vnr::registry
