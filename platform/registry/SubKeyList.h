// A key's sub-keys as the cache holds them, in creation order: their ids in
// small rows, and their names side by side in one buffer that the rows point
// into. Loading 10,000 sub-keys makes two growing blocks instead of a block
// per name, and a pass over the names reads neighbouring memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/KeyId.h"

namespace vnr::registry {

struct SubKeyRow {
    KeyId id;
    std::uint32_t offset;  // of the name in the list's buffer, in UTF-16 units
    std::uint32_t length;  // UTF-16 units
};

class SubKeyList {
public:
    // Attributes
    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const SubKeyRow& operator[](std::size_t position) const { return m_rows[position]; }
    std::u16string_view Name(const SubKeyRow& row) const { return {m_names.data() + row.offset, row.length}; }
    std::u16string_view Name(std::size_t position) const { return Name(m_rows[position]); }
    // The position of the row of a key, or size() when it is not one of these.
    std::size_t Find(KeyId id) const;
    // Units the buffer holds, the names of removed rows included.
    std::size_t BufferUnits() const { return m_names.size(); }

    // Operations
    void Clear();
    void Append(KeyId id, std::u16string_view name);
    // Rows after it move up by one. The buffer is made anew once the names of
    // removed rows outweigh those still listed, so it never grows for ever.
    void RemoveAt(std::size_t position);

private:
    void Compact();

    std::vector<SubKeyRow> m_rows;
    std::u16string m_names;
    std::size_t m_deadUnits = 0;  // names of removed rows, still in the buffer
};

}  // namespace vnr::registry
