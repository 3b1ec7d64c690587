/*
 * Takes each folder from its own environment variable first, then from the user's data directory;
 * paths are only composed here, not created.
 */
#include "platform/base/Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace vnr {

namespace {

std::filesystem::path DataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        // getpwuid gives null for a user id without an account entry; the result is then
        // /.local/share.
        const passwd* entry = getpwuid(getuid());
        home = entry != nullptr ? entry->pw_dir : "/";
    }
    return std::filesystem::path(home) / ".local" / "share";
}

std::filesystem::path Chosen(const char* variable, const char* leaf) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] != '\0') {
        // Resolved against the current directory now, so a later change of directory doesn't move
        // it.
        return std::filesystem::absolute(value);
    }
    return DataHome() / "velnora" / leaf;
}

}  // namespace

std::filesystem::path DefaultDeviceFolder() {
    return Chosen("VELNORA_DEVICE", "device");
}
std::filesystem::path DefaultDesktopFolder() {
    return Chosen("VELNORA_DESKTOP", "desktop");
}

}  // namespace vnr
