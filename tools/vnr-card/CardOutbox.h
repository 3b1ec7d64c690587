// vnr-card outbox: the cards whose beam did not reach the device, waiting in
// <device>/infrared/unsent, listed and sent again.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vnr::cardtool {

// The outbox command with its arguments; the exit code.
int RunOutbox(const std::vector<std::string>& words, const std::filesystem::path& deviceFolder);

}  // namespace vnr::cardtool
