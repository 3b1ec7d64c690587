/*
 * Makes a path one component at a time from the top down, then checks what stands at its end.
 */
#include "platform/base/PrivateFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vnr {

bool MakePrivateFolders(const std::filesystem::path& folder, std::string* problem) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // mkdir reports EEXIST for a plain file too, so the stat below has to confirm that the end
        // is a folder.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            if (problem != nullptr) {
                *problem = partial.string() + ": " + std::strerror(errno);
            }
            return false;
        }
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (problem != nullptr) {
            *problem = folder.string() + ": not a folder";
        }
        return false;
    }
    return true;
}

}  // namespace vnr
