#include "platform/framework/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/base/FileDescriptor.h"
namespace vnr {
namespace {

// Escaped names longer than this keep their first part and a hash, so that
// the file name stays well under the file system's 255-byte limit.
constexpr std::size_t kLongestEscapedName = 200;
constexpr std::size_t kKeptPrefix = 150;

bool IsPlain(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

LONG ErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case ELOOP:
            return ERROR_ACCESS_DENIED;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

bool EnsurePrivateFolder(const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !EnsurePrivateFolder(parent)) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string NamedMutex::FileNameFor(std::string_view name) {
    std::string escaped = "mutex-";
    for (unsigned char c : name) {
        if (IsPlain(c)) {
            escaped += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            escaped += hex;
        }
    }
    if (escaped.size() <= kLongestEscapedName) return escaped;
    std::size_t keep = kKeptPrefix;
    // Cut before a partial %XX so that the prefix stays a faithful escape.
    while (keep > 0 && (escaped[keep - 1] == '%' || (keep > 1 && escaped[keep - 2] == '%'))) --keep;
    char hash[20];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a(name)));
    return escaped.substr(0, keep) + hash;
}

NamedMutex NamedMutex::Create(const std::filesystem::path& folder, std::string_view name, LONG& error) {
    if (name.empty()) {
        error = ERROR_INVALID_PARAMETER;
        return {};
    }
    if (!EnsurePrivateFolder(folder)) {
        error = ErrorFromErrno(errno);
        return {};
    }
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0) {
        error = ErrorFromErrno(errno);
        return {};
    }
    // The folder's own lock orders every opening of a mutex in it, so that the
    // exclusive probe below and its conversion to a shared hold never overlap
    // with another process's probe.
    if (::flock(dir.Get(), LOCK_EX) != 0) {
        error = ErrorFromErrno(errno);
        return {};
    }
    const std::string fileName = FileNameFor(name);
    FileDescriptor lock(
        ::openat(dir.Get(), fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.Get() < 0) {
        error = ErrorFromErrno(errno);
        return {};
    }
    LONG result = ERROR_SUCCESS;
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            error = ErrorFromErrno(errno);
            return {};
        }
        result = ERROR_ALREADY_EXISTS;
    }
    // Other holders keep only shared locks outside the folder's lock, so this
    // never waits.
    if (::flock(lock.Get(), LOCK_SH | LOCK_NB) != 0) {
        error = ErrorFromErrno(errno);
        return {};
    }
    error = result;
    return NamedMutex(lock.Release());
}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept : m_fd(other.m_fd) {
    other.m_fd = -1;
}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

NamedMutex::~NamedMutex() {
    Close();
}

void NamedMutex::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

}  // namespace vnr
