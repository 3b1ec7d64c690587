// The text files of a device's sync folder: one record a line, fields
// apart by tabs, each field with '%', tabs and line breaks written as %XX,
// and the whole file replaced in one step (a new file renamed over the old).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vnr::cardtool {

using SyncRecord = std::vector<std::string>;

std::string ComposeSyncRecords(const std::vector<SyncRecord>& records);
// False for a line that does not decode.
bool ParseSyncRecords(std::string_view text, std::vector<SyncRecord>& records);

// The records after the file's header line (its kind and version). A
// missing file gives none and true; a file that does not decode, or has
// another header, gives false with damaged as the problem.
bool LoadSyncRecords(const std::filesystem::path& file, std::string_view header, std::string_view version,
                     const std::string& damaged, std::vector<SyncRecord>& records, std::string& problem);

// Writes the file beside itself, flushes it to the disk, renames it into
// place and flushes the folder: a kill or a power cut leaves the old file
// or the new one, whole. Mode 0600.
bool ReplaceFile(const std::filesystem::path& path, std::string_view bytes, std::string& problem);

// The device's sync folder, made with mode 0700 (and set to it if it was
// made otherwise).
bool MakeSyncFolder(const std::filesystem::path& folder, std::string& problem);

}  // namespace vnr::cardtool
