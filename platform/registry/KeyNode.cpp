#include "platform/registry/KeyNode.h"

#include <algorithm>

#include "platform/base/Utf.h"

namespace vnr::registry {

void KeyNode::Index() {
    m_subKeyIndex.clear();
    m_valueIndex.clear();
    maxSubKeyLength = maxValueNameLength = maxValueSize = 0;
    for (std::size_t i = 0; i < subKeys.size(); ++i) {
        const std::u16string& name = subKeys[i].name;
        m_subKeyIndex.emplace(FoldCase(name), i);
        maxSubKeyLength = std::max(maxSubKeyLength, static_cast<DWORD>(name.size()));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const ValueRow& value = values[i];
        m_valueIndex.emplace(value.folded, i);
        maxValueNameLength = std::max(maxValueNameLength, static_cast<DWORD>(value.name.size()));
        maxValueSize = std::max(maxValueSize, static_cast<DWORD>(value.data.size()));
    }
}

void KeyNode::AddSubKey(SubKeyRow row) {
    maxSubKeyLength = std::max(maxSubKeyLength, static_cast<DWORD>(row.name.size()));
    m_subKeyIndex.emplace(FoldCase(row.name), subKeys.size());
    subKeys.push_back(std::move(row));
}

void KeyNode::SetValue(ValueRow row) {
    auto found = m_valueIndex.find(row.folded);
    if (found == m_valueIndex.end()) {
        maxValueNameLength = std::max(maxValueNameLength, static_cast<DWORD>(row.name.size()));
        maxValueSize = std::max(maxValueSize, static_cast<DWORD>(row.data.size()));
        m_valueIndex.emplace(row.folded, values.size());
        values.push_back(std::move(row));
        return;
    }
    // A value written again keeps its name and its place.
    ValueRow& value = values[found->second];
    value.type = row.type;
    value.data = std::move(row.data);
    maxValueSize = 0;
    for (const ValueRow& each : values) {
        maxValueSize = std::max(maxValueSize, static_cast<DWORD>(each.data.size()));
    }
}

void KeyNode::RemoveValue(const std::u16string& folded) {
    auto found = m_valueIndex.find(folded);
    if (found != m_valueIndex.end()) {
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(found->second));
        Index();
    }
}

const SubKeyRow* KeyNode::FindSubKey(const std::u16string& folded) const {
    auto found = m_subKeyIndex.find(folded);
    return found != m_subKeyIndex.end() ? &subKeys[found->second] : nullptr;
}

const ValueRow* KeyNode::FindValue(const std::u16string& folded) const {
    auto found = m_valueIndex.find(folded);
    return found != m_valueIndex.end() ? &values[found->second] : nullptr;
}

}  // namespace vnr::registry
