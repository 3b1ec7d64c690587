// Key paths ("Software\VNR\Home") and the limits of names, data and depth.
#pragma once

#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

namespace vnr::registry {

constexpr std::size_t kMaxKeyNameLength = 259;
constexpr std::size_t kMaxValueNameLength = 16383;
constexpr std::size_t kMaxValueDataSize = std::size_t{1024} * 1024;
constexpr int kMaxKeyDepth = 64;

// An empty path names the key itself. One trailing backslash is allowed; a
// leading or doubled one, or a name longer than kMaxKeyNameLength, gives
// ERROR_INVALID_PARAMETER. The parts view the caller's text.
LONG SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>& parts);

}  // namespace vnr::registry
