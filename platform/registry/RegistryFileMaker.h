// Making a first registry file atomically: it is built under a temporary
// name (.registry.db.new-*) and linked into place, so that no program ever
// opens a registry made half-way.
#pragma once

#include <filesystem>
#include <string>

namespace vnr::registry {

// Makes a new registry at file (which must not exist yet). Another process
// that made it first wins; that is not an error.
bool MakeRegistryFile(const std::filesystem::path& file, std::string& message);
// Removes what makers killed half-way left beside file; makers still at work keep theirs.
void RemoveMakerLeftovers(const std::filesystem::path& file);

}  // namespace vnr::registry
