#include "platform/registry/HandleTable.h"

#include "platform/registry/Registry.h"

namespace vnr::registry {

namespace {

const OpenKey kCurrentUser{kCurrentUserKey, KEY_ALL_ACCESS, 0};
const OpenKey kLocalMachine{kLocalMachineKey, KEY_ALL_ACCESS, 0};

}  // namespace

const OpenKey* HandleTable::Find(HKEY handle) const {
    if (handle == HKEY_CURRENT_USER) {
        return &kCurrentUser;
    }
    if (handle == HKEY_LOCAL_MACHINE) {
        return &kLocalMachine;
    }
    auto found = m_open.find(reinterpret_cast<std::uintptr_t>(handle));
    return found != m_open.end() ? &found->second : nullptr;
}

HKEY HandleTable::Add(const OpenKey& key) {
    std::uintptr_t number = m_next;
    m_next += 16;
    m_open.emplace(number, key);
    return reinterpret_cast<HKEY>(number);
}

bool HandleTable::Remove(HKEY handle) {
    if (handle == HKEY_CURRENT_USER || handle == HKEY_LOCAL_MACHINE) {
        return true;
    }
    return m_open.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1;
}

}  // namespace vnr::registry
