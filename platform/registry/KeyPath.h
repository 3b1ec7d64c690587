// Key paths ("Software\VNR\Home") and the limits of names, data and depth.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

namespace vnr::registry {

constexpr std::size_t kMaxKeyNameLength = 259;
constexpr std::size_t kMaxValueNameLength = 16383;
constexpr std::size_t kMaxValueDataSize = std::size_t{1024} * 1024;
constexpr int kMaxKeyDepth = 64;

// The names of a path, viewing the caller's text. The paths programs use are
// a few names deep: those are held in place, with nothing to allocate or
// clear beyond a few words; only a deeper one moves its names to the heap.
class KeyParts {
public:
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const std::u16string_view* begin() const { return Names(); }
    const std::u16string_view* end() const { return Names() + m_count; }
    operator std::span<const std::u16string_view>() const { return {Names(), m_count}; }  // NOLINT

    void clear();
    // False once the path holds more names than keys lie deep.
    bool push_back(std::u16string_view name);

private:
    static constexpr std::size_t kFewNames = 8;
    const std::u16string_view* Names() const { return m_count <= kFewNames ? m_few.data() : m_many.data(); }

    std::array<std::u16string_view, kFewNames> m_few;
    std::vector<std::u16string_view> m_many;  // every name, once there are more than kFewNames
    std::size_t m_count = 0;
};

// An empty path names the key itself. One trailing backslash is allowed; a
// leading or doubled one, a name longer than kMaxKeyNameLength, or more names
// than keys lie deep, gives ERROR_INVALID_PARAMETER.
LONG SplitKeyPath(std::u16string_view path, KeyParts& parts);

}  // namespace vnr::registry
