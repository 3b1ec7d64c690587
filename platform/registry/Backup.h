// A whole copy of the chosen folder's registry, taken with SQLite's online
// backup: one consistent state even while other programs write, in a single
// file that needs nothing beside it.
#pragma once

#include <filesystem>
#include <string>

namespace vnr::registry {

enum class ExistingTarget {
    Keep,     // a file already at the target is never replaced: the copy is refused
    Replace,  // the copy replaces it, in one rename, once the copy is complete
};

// Copies registry.db of the current folder to target. Returns an empty
// string when done, else one line naming the file and why. The copy appears
// at target only when it is complete (it is written under a temporary name
// beside it and synced first) and is readable by its owner only.
std::string BackUpRegistry(const std::filesystem::path& target, ExistingTarget existing);

}  // namespace vnr::registry
