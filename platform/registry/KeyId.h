// Keys are rows of the database; a key is known by its row's id.
#pragma once

#include <cstdint>

namespace vnr::registry {

using KeyId = std::int64_t;
constexpr KeyId kCurrentUserKey = 1;
constexpr KeyId kLocalMachineKey = 2;

}  // namespace vnr::registry
