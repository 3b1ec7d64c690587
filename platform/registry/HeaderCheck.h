// The look at a file's header before SQLite is let near it, so that nothing
// (a hot journal rolled back, a checkpoint) can change a file that is not a
// registry of a version this build reads.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/registry/StoredName.h"

namespace vnr::registry {

// What the header check saw of the file: its status, and whether a log
// beside it holds writes not yet in the file itself.
struct FileState {
    struct stat info {};
    bool logPending = false;
    // How the file holds names: as its text encoding says.
    NameEncoding names = NameEncoding::Utf8;
    // The bytes each page reserves: 8 for a page checksum, 0 in a file of an older build.
    int reserve = 0;
};

// False, with problem saying why ("is not a regular file"), when the file must be refused.
bool CheckHeader(const std::filesystem::path& file, std::string& problem, FileState& state);

}  // namespace vnr::registry
