// What an icon handle stands for, for the front ends that draw icons.
#pragma once

#include <optional>

#include "platform/base/WinTypes.h"

namespace vnr::win {

// The icon group resource an HICON from LoadIconW names.
std::optional<int> IconResourceId(HICON icon);

}  // namespace vnr::win
