// One key as the cache holds it: its sub-keys and values in creation order,
// indexed by folded name, and the measures RegQueryInfoKey reports.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/registry/Database.h"

namespace vnr::registry {

// A name as a caller gave it, looked up among folded names by folding it unit
// by unit as it is hashed and compared, so that no folded copy is made.
struct CallerName {
    std::u16string_view text;
};

struct FoldedHash {
    using is_transparent = void;
    std::size_t operator()(const std::u16string& folded) const;
    std::size_t operator()(CallerName name) const;
};

struct FoldedEqual {
    using is_transparent = void;
    bool operator()(const std::u16string& a, const std::u16string& b) const { return a == b; }
    bool operator()(CallerName a, const std::u16string& b) const;
    bool operator()(const std::u16string& a, CallerName b) const { return (*this)(b, a); }
};

class KeyNode {
public:
    std::uint64_t written = 0;
    std::vector<SubKeyRow> subKeys;  // creation order
    std::vector<ValueRow> values;    // creation order
    DWORD maxSubKeyLength = 0;       // UTF-16 units
    DWORD maxValueNameLength = 0;    // UTF-16 units
    DWORD maxValueSize = 0;          // bytes
    // The node holds what the database holds while the key's change stamp
    // stays below this number (see ChangeCounter).
    std::uint64_t currentBelow = 0;
    // It holds what this process's open write transaction has not committed yet.
    bool pending = false;

    const SubKeyRow* FindSubKey(std::u16string_view name) const;
    const ValueRow* FindValue(std::u16string_view name) const;

    // Builds the indexes and the measures from the rows.
    void Index();
    // Edits that follow this process's own writes; each touches only what it changes.
    void AddSubKey(SubKeyRow row);
    void RemoveSubKey(KeyId id);
    void SetValue(ValueRow row);
    void RemoveValue(const std::u16string& folded);

private:
    using Index_ = std::unordered_map<std::u16string, std::size_t, FoldedHash, FoldedEqual>;
    void MeasureValues();
    void MeasureSubKeys();

    Index_ m_subKeyIndex;  // by folded name
    Index_ m_valueIndex;   // by folded name
};

}  // namespace vnr::registry
