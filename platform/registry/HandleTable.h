// The open key handles of this process.
//
// An HKEY is an opaque number that the table hands out: the slot it sits in
// and a serial number that is never handed out twice, so a closed handle stays
// invalid even when its slot is used again. Slots are kept for reuse, so that
// opening a key allocates nothing once the table has grown to the number of
// keys open at a time. The predefined roots are always open, with every right.
#pragma once

#include <cstdint>
#include <vector>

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
    // nullptr when a million handles are open already.
    HKEY Add(const OpenKey& key);
    // False for a handle that is unknown or closed.
    bool Remove(HKEY handle);
    void Clear();

private:
    struct Slot {
        OpenKey key{};
        std::uint64_t serial = 0;  // 0 while the slot is free
    };
    const Slot* SlotOf(HKEY handle) const;

    std::vector<Slot> m_slots;
    std::vector<std::uint32_t> m_free;
    std::uint64_t m_nextSerial = 1;
};

}  // namespace vnr::registry
