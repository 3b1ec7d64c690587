// One key as the cache holds it: its sub-keys and values in creation order,
// indexed by folded name, and the measures RegQueryInfoKey reports.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/registry/Database.h"

namespace vnr::registry {

class KeyNode {
public:
    std::uint64_t written = 0;
    std::vector<SubKeyRow> subKeys;  // creation order
    std::vector<ValueRow> values;    // creation order
    DWORD maxSubKeyLength = 0;       // UTF-16 units
    DWORD maxValueNameLength = 0;    // UTF-16 units
    DWORD maxValueSize = 0;          // bytes

    const SubKeyRow* FindSubKey(const std::u16string& folded) const;
    const ValueRow* FindValue(const std::u16string& folded) const;

    // Builds the indexes and the measures from the rows.
    void Index();
    // Edits that follow this process's own writes.
    void AddSubKey(SubKeyRow row);
    void SetValue(ValueRow row);
    void RemoveValue(const std::u16string& folded);

private:
    std::unordered_map<std::u16string, std::size_t> m_subKeyIndex;  // by folded name
    std::unordered_map<std::u16string, std::size_t> m_valueIndex;   // by folded name
};

}  // namespace vnr::registry
