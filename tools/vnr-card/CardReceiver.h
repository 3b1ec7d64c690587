// vnr-card receive: the device's side of a beam from elsewhere. Cards pushed
// with OBEX Object Push (over TCP, or through BlueZ) land whole in the
// device's inbox folder, one line printed for each, and are imported when
// asked.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vnr::cardtool {

// Takes a received card's file into the device's cards; the exit code of
// an import.
using ImportReceived = std::function<int(const std::filesystem::path& file)>;

// The receive command with its arguments; the exit code.
int RunReceive(const std::vector<std::string>& words, const std::filesystem::path& deviceFolder,
               const ImportReceived& import);

}  // namespace vnr::cardtool
