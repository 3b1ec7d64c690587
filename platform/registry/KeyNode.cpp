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

const SubKeyRow* KeyNode::FindSubKey(const std::u16string& folded) const {
    auto found = m_subKeyIndex.find(folded);
    return found != m_subKeyIndex.end() ? &subKeys[found->second] : nullptr;
}

const ValueRow* KeyNode::FindValue(const std::u16string& folded) const {
    auto found = m_valueIndex.find(folded);
    return found != m_valueIndex.end() ? &values[found->second] : nullptr;
}

}  // namespace vnr::registry
