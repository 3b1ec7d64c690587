/*
 * Keeps rows and names in step: each row finds its name by offset, so a removed row leaves its
 * units behind in the buffer until Compact rewrites both.
 */
#include "platform/registry/SubKeyList.h"

#include <algorithm>

namespace vnr::registry {

std::size_t SubKeyList::Find(KeyId id) const {
    auto row =
        std::find_if(m_rows.begin(), m_rows.end(), [id](const SubKeyRow& sub) { return sub.id == id; });
    return static_cast<std::size_t>(row - m_rows.begin());
}

void SubKeyList::Clear() {
    m_rows.clear();
    m_names.clear();
    m_deadUnits = 0;
}

void SubKeyList::Append(KeyId id, std::u16string_view name) {
    m_rows.push_back(
        {id, static_cast<std::uint32_t>(m_names.size()), static_cast<std::uint32_t>(name.size())});
    m_names.append(name);
}

void SubKeyList::RemoveAt(std::size_t position) {
    m_deadUnits += m_rows[position].length;
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(position));
    // With names of 4, 3 and 5 units, removing the 5 leaves 5 dead against 7 live and nothing
    // moves; removing the 4 makes it 9 against 3, and the buffer is rebuilt.
    if (m_deadUnits > m_names.size() - m_deadUnits) {
        Compact();
    }
}

void SubKeyList::Compact() {
    std::u16string names;
    names.reserve(m_names.size() - m_deadUnits);
    for (SubKeyRow& row : m_rows) {
        // The view reads the old buffer through the old offset, so it must be taken before the
        // offset changes.
        std::u16string_view name = Name(row);
        row.offset = static_cast<std::uint32_t>(names.size());
        names.append(name);
    }
    m_names = std::move(names);
    m_deadUnits = 0;
}

}  // namespace vnr::registry
