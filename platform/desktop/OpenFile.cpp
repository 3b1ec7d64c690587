// OpenFile and _lclose over POSIX files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/Desktop.h"

namespace fs = std::filesystem;

namespace {

// Folds errno values into the few codes that nErrCode reports. Whatever is not listed, such as
// EACCES or EMFILE, comes out as ERROR_ACCESS_DENIED.
WORD ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
        case ELOOP:
            return ERROR_PATH_NOT_FOUND;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_ACCESS_DENIED;
    }
}

std::optional<fs::path> ProgramFolder() {
    std::string buffer(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink writes no terminator and cuts a long path silently, so a result that fills all 4096
    // bytes may be incomplete and is refused. SearchFolders then goes on without this folder.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
        return std::nullopt;
    }
    buffer.resize(static_cast<size_t>(length));
    return fs::path(buffer).parent_path();
}

std::optional<fs::path> CurrentFolder() {
    std::error_code error;
    fs::path folder = fs::current_path(error);
    if (error) {
        return std::nullopt;
    }
    return folder;
}

// The folders a bare name is looked for in, in the platform's order.
std::vector<fs::path> SearchFolders() {
    std::vector<fs::path> folders;
    // Read once for two uses: it is the second place to search and the base for relative PATH
    // entries. When it cannot be read, both are left out and the absolute entries still count.
    const std::optional<fs::path> current = CurrentFolder();
    if (std::optional<fs::path> own = ProgramFolder()) {
        folders.push_back(*own);
    }
    if (current) {
        folders.push_back(*current);
    }
    if (const char* path = std::getenv("PATH"); path != nullptr) {
        std::string_view rest = path;
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            // The last entry has no colon, so the remainder becomes empty and the loop ends. With
            // "/a::b" and the current folder "/w", the entries are "/a", an empty one that is
            // skipped, and "b", which becomes "/w/b".
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            if (entry.empty()) {
                continue;
            }
            fs::path folder(entry);
            if (folder.is_relative()) {
                if (!current) {
                    continue;
                }
                folder = *current / folder;
            }
            folders.push_back(folder);
        }
    }
    return folders;
}

// Gives an absolute path or nothing. A name with a slash comes back without a check that it
// exists, so a missing file shows up only later, in FullPath or open.
std::optional<fs::path> Locate(const char* name) {
    if (std::strchr(name, '/') != nullptr) {
        fs::path given(name);
        if (given.is_relative()) {
            std::optional<fs::path> current = CurrentFolder();
            if (!current) {
                return std::nullopt;
            }
            given = *current / given;
        }
        return given;
    }
    for (const fs::path& folder : SearchFolders()) {
        fs::path candidate = folder / name;
        struct stat status {};
        // Asks only whether the name exists. A directory or an unreadable file therefore ends the
        // search too, and OpenFile then fails instead of trying the next folder.
        if (stat(candidate.c_str(), &status) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The full path of what was found, its folder written without links, dots
// or doubled slashes. The folder is resolved by the system, not by the text:
// "link/.." is the folder above the link's target.
std::optional<std::string> FullPath(const fs::path& found, int& error) {
    const fs::path folder = found.has_parent_path() ? found.parent_path() : fs::path("/");
    // Only the folder is resolved; the last component keeps its name even when it is a link. With
    // a null second argument realpath allocates the result, which has to be freed here.
    char* resolved = realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) {
        error = errno;
        return std::nullopt;
    }
    std::string full = resolved;
    std::free(resolved);
    // The root is the one resolved folder that already ends in a slash: "/" and "a.txt" give
    // "/a.txt", not "//a.txt".
    if (full.back() != '/') {
        full += '/';
    }
    return full + found.filename().string();
}

HFILE Fail(LPOFSTRUCT of, WORD error) {
    of->nErrCode = error;
    return HFILE_ERROR;
}

}  // namespace

HFILE OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT uStyle) {
    if (lpReOpenBuff == nullptr) {
        return HFILE_ERROR;
    }
    lpReOpenBuff->cBytes = sizeof(OFSTRUCT);
    if (lpFileName == nullptr || lpFileName[0] == '\0') {
        return Fail(lpReOpenBuff, ERROR_FILE_NOT_FOUND);
    }
    if (uStyle != OF_READ) {
        return Fail(lpReOpenBuff, ERROR_INVALID_PARAMETER);
    }
    const std::optional<fs::path> found = Locate(lpFileName);
    if (!found) {
        return Fail(lpReOpenBuff, ERROR_FILE_NOT_FOUND);
    }
    int error = 0;
    const std::optional<std::string> resolved = FullPath(*found, error);
    if (!resolved) {
        return Fail(lpReOpenBuff, ErrorFromErrno(error));
    }
    const std::string& full = *resolved;
    // The longest path that fits has 127 characters, as the terminator takes the last byte.
    // Testing this before open means there is no descriptor to close on failure.
    if (full.size() >= static_cast<size_t>(OFS_MAXPATHNAME)) {
        return Fail(lpReOpenBuff, ERROR_FILENAME_EXCED_RANGE);
    }
    const int fd = open(full.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Fail(lpReOpenBuff, ErrorFromErrno(errno));
    }
    struct stat status {};
    // open with O_RDONLY succeeds on a directory, so directories have to be turned away here. The
    // caller gets no handle on this path, hence the close.
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(fd);
        return Fail(lpReOpenBuff, ERROR_ACCESS_DENIED);
    }
    lpReOpenBuff->fFixedDisk = 1;
    lpReOpenBuff->nErrCode = 0;
    // szPathName is filled only on success; the extra byte is the terminator. The returned handle
    // is the descriptor itself, and the caller owns it until _lclose.
    std::memcpy(lpReOpenBuff->szPathName, full.c_str(), full.size() + 1);
    return fd;
}

HFILE _lclose(HFILE hFile) {
    if (hFile < 0 || close(hFile) != 0) {
        return HFILE_ERROR;
    }
    return 0;
}
