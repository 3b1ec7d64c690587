/*
 * Finds a handle's slot by arithmetic on its number, then checks the whole number against the
 * serial the slot holds now. Adding prefers the slot freed last and grows the vector only when
 * none is free. The table takes no lock, and a pointer it returns into a slot lasts only until the
 * next Add or Clear.
 */
#include "platform/registry/HandleTable.h"

#include "platform/registry/Registry.h"

namespace vnr::registry {

namespace {

const OpenKey kCurrentUser{kCurrentUserKey, KEY_ALL_ACCESS, 0};
const OpenKey kLocalMachine{kLocalMachineKey, KEY_ALL_ACCESS, 0};

// A handle's number: the serial from bit 25 up (39 bits, never used up), bit 24
// always set, the slot in bits 4 to 23, and the low bits clear.
constexpr int kSlotShift = 4;
constexpr int kSerialShift = 25;
constexpr std::uintptr_t kMarker = std::uintptr_t{1} << 24;
constexpr std::uintptr_t kSlotMask = (std::uintptr_t{1} << 20) - 1;

std::uintptr_t NumberOf(std::uint32_t slot, std::uint64_t serial) {
    // Slot 3 with serial 1 gives 0x2000000 | 0x1000000 | 0x30 = 0x3000030.
    return (static_cast<std::uintptr_t>(serial) << kSerialShift) | kMarker |
           (static_cast<std::uintptr_t>(slot) << kSlotShift);
}

}  // namespace

const HandleTable::Slot* HandleTable::SlotOf(HKEY handle) const {
    auto number = reinterpret_cast<std::uintptr_t>(handle);
    if ((number & kMarker) == 0 || (number & ((std::uintptr_t{1} << kSlotShift) - 1)) != 0) {
        return nullptr;
    }
    std::size_t slot = (number >> kSlotShift) & kSlotMask;
    if (slot >= m_slots.size()) {
        return nullptr;
    }
    const Slot& found = m_slots[slot];
    // A reused slot holds a later serial, so an old handle no longer matches. The test for 0 is
    // needed because 0x1000030 would otherwise match slot 3 while it is free.
    return found.serial != 0 && NumberOf(static_cast<std::uint32_t>(slot), found.serial) == number ? &found
                                                                                                   : nullptr;
}

const OpenKey* HandleTable::Find(HKEY handle) const {
    if (handle == HKEY_CURRENT_USER) {
        return &kCurrentUser;
    }
    if (handle == HKEY_LOCAL_MACHINE) {
        return &kLocalMachine;
    }
    const Slot* slot = SlotOf(handle);
    return slot != nullptr ? &slot->key : nullptr;
}

HKEY HandleTable::Add(const OpenKey& key) {
    std::uint32_t slot = 0;
    if (!m_free.empty()) {
        slot = m_free.back();
        m_free.pop_back();
    } else {
        // Slots 0 to 1048575 fit in 20 bits; one more would spill into the marker bit.
        if (m_slots.size() > kSlotMask) {
            return nullptr;
        }
        slot = static_cast<std::uint32_t>(m_slots.size());
        m_slots.emplace_back();
    }
    std::uint64_t serial = m_nextSerial++;
    m_slots[slot] = {key, serial};
    return reinterpret_cast<HKEY>(NumberOf(slot, serial));
}

bool HandleTable::Remove(HKEY handle) {
    // Closing a root succeeds and changes nothing, so the root stays usable.
    if (handle == HKEY_CURRENT_USER || handle == HKEY_LOCAL_MACHINE) {
        return true;
    }
    const Slot* found = SlotOf(handle);
    if (found == nullptr) {
        return false;
    }
    auto slot = static_cast<std::uint32_t>(found - m_slots.data());
    m_slots[slot].serial = 0;
    m_free.push_back(slot);
    return true;
}

void HandleTable::Clear() {
    // Serials go on from where they were, so handles from before stay invalid.
    m_slots.clear();
    // Free slot numbers left here would index past the emptied vector at the next Add.
    m_free.clear();
}

}  // namespace vnr::registry
