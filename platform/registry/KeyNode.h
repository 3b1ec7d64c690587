// One key as the cache holds it: its sub-keys and values in creation order,
// indexed by folded name, and the measures RegQueryInfoKey reports.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/registry/Database.h"
#include "platform/registry/NameIndex.h"
#include "platform/registry/SubKeyList.h"

namespace vnr::registry {

class KeyNode {
public:
    std::uint64_t written = 0;
    SubKeyList subKeys;            // creation order
    std::vector<ValueRow> values;  // creation order
    DWORD maxSubKeyLength = 0;     // UTF-16 units
    DWORD maxValueNameLength = 0;  // UTF-16 units
    DWORD maxValueSize = 0;        // bytes
    // The node holds what the database holds while the key's change stamp
    // stays below this number (see ChangeCounter).
    std::uint64_t currentBelow = 0;
    // The odd counter it was loaded at, when a write was committing then (see Machine::IsCurrent).
    std::uint64_t loadedWhileCommitting = 0;
    // It holds what this process's open write transaction has not committed yet.
    bool pending = false;

    const SubKeyRow* FindSubKey(std::u16string_view name) const;
    const ValueRow* FindValue(std::u16string_view name) const;

    // Builds the indexes and the measures from the rows.
    void Index();
    // Edits that follow this process's own writes; each touches only what it changes.
    void AddSubKey(KeyId id, std::u16string_view name);
    void RemoveSubKey(KeyId id);
    void SetValue(ValueRow row);
    void RemoveValue(const std::u16string& folded);

private:
    void MeasureValues();
    void MeasureSubKeys();

    NameIndex m_subKeyIndex;  // by folded name
    NameIndex m_valueIndex;   // by folded name
    // Paths name the same sub-keys over and over: the last one found, by the
    // name exactly as it was asked for, is found again without hashing.
    mutable std::u16string m_lastSubKeyName;
    mutable std::size_t m_lastSubKey = kNoSubKey;
    static constexpr std::size_t kNoSubKey = ~std::size_t{0};
};

}  // namespace vnr::registry
