#include "platform/registry/KeyNode.h"

#include <algorithm>

#include "platform/base/Utf.h"

namespace vnr::registry {

namespace {

// FNV-1a over the folded units.
constexpr std::size_t kHashStart = 14695981039346656037ULL;
constexpr std::size_t kHashPrime = 1099511628211ULL;

std::size_t Mix(std::size_t hash, char16_t unit) {
    return (hash ^ unit) * kHashPrime;
}

// After the entry at position has gone, the later ones move up by one.
template <typename Index>
void MoveUpAfter(Index& index, std::size_t position) {
    for (auto& entry : index) {
        if (entry.second > position) {
            --entry.second;
        }
    }
}

}  // namespace

std::size_t FoldedHash::operator()(const std::u16string& folded) const {
    std::size_t hash = kHashStart;
    for (char16_t unit : folded) {
        hash = Mix(hash, unit);
    }
    return hash;
}

std::size_t FoldedHash::operator()(CallerName name) const {
    std::size_t hash = kHashStart;
    for (char16_t unit : name.text) {
        hash = Mix(hash, FoldCase(unit));
    }
    return hash;
}

bool FoldedEqual::operator()(CallerName a, const std::u16string& b) const {
    if (a.text.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (FoldCase(a.text[i]) != b[i]) {
            return false;
        }
    }
    return true;
}

void KeyNode::Index() {
    m_subKeyIndex.clear();
    m_valueIndex.clear();
    for (std::size_t i = 0; i < subKeys.size(); ++i) {
        m_subKeyIndex.emplace(FoldCase(subKeys[i].name), i);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        m_valueIndex.emplace(values[i].folded, i);
    }
    MeasureSubKeys();
    MeasureValues();
}

void KeyNode::MeasureSubKeys() {
    maxSubKeyLength = 0;
    for (const SubKeyRow& sub : subKeys) {
        maxSubKeyLength = std::max(maxSubKeyLength, static_cast<DWORD>(sub.name.size()));
    }
}

void KeyNode::MeasureValues() {
    maxValueNameLength = maxValueSize = 0;
    for (const ValueRow& value : values) {
        maxValueNameLength = std::max(maxValueNameLength, static_cast<DWORD>(value.name.size()));
        maxValueSize = std::max(maxValueSize, static_cast<DWORD>(value.data.size()));
    }
}

void KeyNode::AddSubKey(SubKeyRow row) {
    maxSubKeyLength = std::max(maxSubKeyLength, static_cast<DWORD>(row.name.size()));
    m_subKeyIndex.emplace(FoldCase(row.name), subKeys.size());
    subKeys.push_back(std::move(row));
}

void KeyNode::RemoveSubKey(KeyId id) {
    auto row =
        std::find_if(subKeys.begin(), subKeys.end(), [id](const SubKeyRow& sub) { return sub.id == id; });
    if (row == subKeys.end()) {
        return;
    }
    auto position = static_cast<std::size_t>(row - subKeys.begin());
    m_subKeyIndex.erase(FoldCase(row->name));
    subKeys.erase(subKeys.begin() + static_cast<std::ptrdiff_t>(position));
    MoveUpAfter(m_subKeyIndex, position);
    MeasureSubKeys();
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
    MeasureValues();
}

void KeyNode::RemoveValue(const std::u16string& folded) {
    auto found = m_valueIndex.find(folded);
    if (found == m_valueIndex.end()) {
        return;
    }
    std::size_t position = found->second;
    m_valueIndex.erase(found);
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(position));
    MoveUpAfter(m_valueIndex, position);
    MeasureValues();
}

const SubKeyRow* KeyNode::FindSubKey(std::u16string_view name) const {
    auto found = m_subKeyIndex.find(CallerName{name});
    return found != m_subKeyIndex.end() ? &subKeys[found->second] : nullptr;
}

const ValueRow* KeyNode::FindValue(std::u16string_view name) const {
    auto found = m_valueIndex.find(CallerName{name});
    return found != m_valueIndex.end() ? &values[found->second] : nullptr;
}

}  // namespace vnr::registry
