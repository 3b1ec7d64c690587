// The device's inbox: where received cards arrive, each file whole when it
// appears, no name ever replaced.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vnr::cardtool {

std::filesystem::path InboxFolder(const std::filesystem::path& deviceFolder);

// Keeps a received object under a name made from the one the peer offered
// (its last path part, made safe); the file's name, or empty on failure.
std::string KeepInInbox(const std::filesystem::path& inbox, std::u16string_view offeredName,
                        std::string_view body);

}  // namespace vnr::cardtool
