// The infrared outbox: the folder where beamed contacts arrive as .vcf files,
// written so that a reader never sees a half-written card and no file is
// ever replaced.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vnr::pim {

// The program's --ir option. An empty path goes back to the default.
void SetInfraredOutbox(const std::filesystem::path& folder);

// The --ir folder, or empty.
std::filesystem::path CommandLineOutbox();

// The --ir folder, else VELNORA_IR when set and not empty, else
// <device>/infrared.
std::filesystem::path InfraredOutboxFolder(const std::filesystem::path& deviceFolder);

// Writes data to a temporary file in folder (made, mode 0700, with any
// missing parents), flushes it to disk and links it under
// OutboxFileName(stem, n) for the first free n. Returns the name given to the
// file, or an empty string on failure, in which case nothing is left behind.
std::string WriteOutboxFile(const std::filesystem::path& folder, std::string_view stem,
                            std::string_view data);

}  // namespace vnr::pim
