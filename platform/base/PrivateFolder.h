// Folders of personal data: made with every missing parent, mode 0700.
#pragma once

#include <filesystem>
#include <string>

namespace vnr {

// Makes the folder and each missing folder above it with mode 0700 (folders
// that exist keep their mode). False, with the reason in problem when given,
// when a folder cannot be made or the path is not a folder.
bool MakePrivateFolders(const std::filesystem::path& folder, std::string* problem = nullptr);

}  // namespace vnr
