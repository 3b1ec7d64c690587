// Key paths ("Software\VNR\Home") and the limits of names, data and depth.
#pragma once

#include <span>
#include <string_view>

#include "platform/base/WinTypes.h"

namespace vnr::registry {

constexpr std::size_t kMaxKeyNameLength = 259;
constexpr std::size_t kMaxValueNameLength = 16383;
constexpr std::size_t kMaxValueDataSize = std::size_t{1024} * 1024;
constexpr int kMaxKeyDepth = 64;

// The names of a path, viewing the caller's text. No path deeper than a key
// can lie holds more, so it needs no allocation.
class KeyParts {
public:
    // The names are not constructed (= default would clear room for all of
    // them): only the names pushed are ever read, and paths are split on every
    // open, where clearing kMaxKeyDepth names would cost more than the split.
    KeyParts() {}  // NOLINT(modernize-use-equals-default)

    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const std::u16string_view* begin() const { return m_names; }
    const std::u16string_view* end() const { return m_names + m_count; }
    operator std::span<const std::u16string_view>() const { return {m_names, m_count}; }  // NOLINT

    void clear() { m_count = 0; }
    // False once the path holds more names than keys lie deep.
    bool push_back(std::u16string_view name) {
        if (m_count == static_cast<std::size_t>(kMaxKeyDepth)) {
            return false;
        }
        m_names[m_count++] = name;
        return true;
    }

private:
    // A union member is left unconstructed; assigning an element begins it.
    union {
        std::u16string_view m_names[kMaxKeyDepth];  // NOLINT(modernize-avoid-c-arrays)
    };
    std::size_t m_count = 0;
};

// An empty path names the key itself. One trailing backslash is allowed; a
// leading or doubled one, a name longer than kMaxKeyNameLength, or more names
// than keys lie deep, gives ERROR_INVALID_PARAMETER.
LONG SplitKeyPath(std::u16string_view path, KeyParts& parts);

}  // namespace vnr::registry
