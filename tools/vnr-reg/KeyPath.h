// Full registry paths as a person writes them: a root's name, then the
// sub-keys, such as HKEY_CURRENT_USER\Software\VNR\Home.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/Registry.h"

namespace vnr::regtool {

// The registry's own limits, checked before anything is written so that an
// import never stops half-way on a name the registry would refuse.
constexpr std::size_t kMaxKeyNameUnits = 259;
constexpr std::size_t kMaxKeyDepth = 64;
constexpr std::size_t kMaxValueNameUnits = 16383;
constexpr std::size_t kMaxValueDataBytes = std::size_t{1024} * 1024;

struct KeyPath {
    HKEY root = nullptr;
    std::u16string rootName;  // as the registry names it: HKEY_CURRENT_USER
    std::u16string subKey;    // relative to the root, empty for the root itself

    bool IsRoot() const { return subKey.empty(); }
    std::u16string Full() const;
    // The parent of a key that is not a root, and the key's own name.
    KeyPath Parent() const;
    std::u16string Leaf() const;
    KeyPath Child(std::u16string_view name) const;
};

// A name that a line of a .reg file can hold: one without a line break of
// any kind. Names that break this are refused where a person gives them, so
// that everything set can be exported and imported back.
bool FitsOneLine(std::u16string_view name);

// What a path is given for: to make keys, whose names must be more than
// blanks, or to find keys that are there, whatever made them.
enum class NameUse { Make, Find };

// Accepts HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE (or HKCU and HKLM, any
// case), then names separated by single backslashes; one trailing backslash is
// allowed; no name may hold a line break, nor be blanks only when it is to be
// made. On failure returns nothing and says why in error.
std::optional<KeyPath> ParseKeyPath(std::u16string_view text, std::string& error,
                                    NameUse use = NameUse::Make);

}  // namespace vnr::regtool
