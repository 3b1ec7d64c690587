/*
 * Keeps a key's rows and its name indexes in step by position: entry i of an index stands for row
 * i, so each edit must change both alike. Once rows are loaded directly, Index must run before
 * lookups. Additions raise the measures in place, while removals and rewrites scan the rows again.
 * Pointers from the lookups last only until the rows next change.
 */
#include "platform/registry/KeyNode.h"

#include <algorithm>

namespace vnr::registry {

void KeyNode::Index() {
    m_lastSubKey = kNoSubKey;
    m_subKeyIndex.Clear();
    m_valueIndex.Clear();
    m_subKeyIndex.Reserve(subKeys.size());
    m_valueIndex.Reserve(values.size());
    for (std::size_t i = 0; i < subKeys.size(); ++i) {
        m_subKeyIndex.Append(HashCallerName(subKeys.Name(i)));
    }
    for (const ValueRow& value : values) {
        // Lookups hash the caller's spelling with HashCallerName, so both hashes must agree for
        // names that fold alike.
        m_valueIndex.Append(HashFolded(value.folded));
    }
    MeasureSubKeys();
    MeasureValues();
}

void KeyNode::MeasureSubKeys() {
    maxSubKeyLength = 0;
    for (std::size_t i = 0; i < subKeys.size(); ++i) {
        maxSubKeyLength = std::max(maxSubKeyLength, subKeys[i].length);
    }
}

void KeyNode::MeasureValues() {
    maxValueNameLength = maxValueSize = 0;
    for (const ValueRow& value : values) {
        maxValueNameLength = std::max(maxValueNameLength, static_cast<DWORD>(value.name.size()));
        maxValueSize = std::max(maxValueSize, static_cast<DWORD>(value.data.size()));
    }
}

// The new row goes last, so the remembered position still holds.
void KeyNode::AddSubKey(KeyId id, std::u16string_view name) {
    maxSubKeyLength = std::max(maxSubKeyLength, static_cast<DWORD>(name.size()));
    m_subKeyIndex.Append(HashCallerName(name));
    subKeys.Append(id, name);
}

void KeyNode::RemoveSubKey(KeyId id) {
    std::size_t position = subKeys.Find(id);
    if (position == subKeys.size()) {
        return;
    }
    subKeys.RemoveAt(position);
    m_subKeyIndex.RemoveAt(position);
    // Rows after the removed one move down by one, so the remembered position could now name
    // another sub-key.
    m_lastSubKey = kNoSubKey;
    MeasureSubKeys();
}

void KeyNode::SetValue(ValueRow row) {
    std::size_t hash = HashFolded(row.folded);
    auto found = m_valueIndex.Find(hash, [&](std::size_t i) { return values[i].folded == row.folded; });
    if (!found) {
        maxValueNameLength = std::max(maxValueNameLength, static_cast<DWORD>(row.name.size()));
        maxValueSize = std::max(maxValueSize, static_cast<DWORD>(row.data.size()));
        m_valueIndex.Append(hash);
        values.push_back(std::move(row));
        return;
    }
    // A value written again keeps its name and its place.
    ValueRow& value = values[*found];
    value.type = row.type;
    value.data = std::move(row.data);
    // The new data may be smaller than the old: with sizes 40 and 12, rewriting the 40 as 8 must
    // bring the maximum down to 12.
    MeasureValues();
}

void KeyNode::RemoveValue(const std::u16string& folded) {
    auto found =
        m_valueIndex.Find(HashFolded(folded), [&](std::size_t i) { return values[i].folded == folded; });
    if (!found) {
        return;
    }
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(*found));
    // Uses the same position as the erase above, so later entries shift together with their rows.
    m_valueIndex.RemoveAt(*found);
    MeasureValues();
}

const SubKeyRow* KeyNode::FindSubKey(std::u16string_view name) const {
    if (m_lastSubKey != kNoSubKey && SameUnits(name, m_lastSubKeyName)) {
        return &subKeys[m_lastSubKey];
    }
    auto found = m_subKeyIndex.Find(HashCallerName(name),
                                    [&](std::size_t i) { return FoldAlike(name, subKeys.Name(i)); });
    if (!found) {
        return nullptr;
    }
    // This const lookup writes the remembered name and position, so it needs the same exclusion
    // between threads as an edit.
    m_lastSubKey = *found;
    m_lastSubKeyName.assign(name);
    return &subKeys[*found];
}

const ValueRow* KeyNode::FindValue(std::u16string_view name) const {
    // Callers mostly spell a value as it was written: its name as stored
    // matches by one compare of memory, without folding.
    auto found = m_valueIndex.Find(HashCallerName(name), [&](std::size_t i) {
        return SameUnits(name, values[i].name) || FoldsTo(name, values[i].folded);
    });
    return found ? &values[*found] : nullptr;
}

}  // namespace vnr::registry
