// The open key handles of this process.
//
// An HKEY is an opaque number that the table hands out; numbers are never
// reused, so a closed handle stays invalid. The predefined roots are always
// open, with every right.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "platform/base/WinTypes.h"
#include "platform/registry/Database.h"

namespace vnr::registry {

struct OpenKey {
    KeyId key;
    REGSAM access;
    int depth;  // keys between the root and this one, the root being 0

    bool Allows(REGSAM right) const { return (access & right) == right; }
};

class HandleTable {
public:
    // Attributes
    // nullptr for a handle that is unknown or closed.
    const OpenKey* Find(HKEY handle) const;

    // Operations
    HKEY Add(const OpenKey& key);
    // False for a handle that is unknown or closed.
    bool Remove(HKEY handle);
    void Clear() { m_open.clear(); }

private:
    std::unordered_map<std::uintptr_t, OpenKey> m_open;
    std::uintptr_t m_next = std::uintptr_t{1} << 32;
};

}  // namespace vnr::registry
