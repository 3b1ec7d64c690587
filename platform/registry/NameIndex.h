// The positions of a key's rows (sub-keys or values) by the hash of their
// folded names: a small open-addressed table, so that a lookup costs a hash
// of the caller's name and a compare or two, with no division and no
// allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace vnr::registry {

// Hashes of folded names: a name as stored (folded already), and a name as a
// caller gave it, folded unit by unit as it is hashed. Both give one number
// for names that fold alike.
std::size_t HashFolded(std::u16string_view folded);
std::size_t HashCallerName(std::u16string_view name);
// True when the caller's name folds to the stored folded name.
bool FoldsTo(std::u16string_view name, std::u16string_view folded);
// True when two names as given fold alike.
bool FoldAlike(std::u16string_view a, std::u16string_view b);
// True when two names hold the same units (a compare of memory, not folded).
inline bool SameUnits(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

class NameIndex {
public:
    void Clear();
    // For an empty index: room for this many rows, so that appending them never builds the table again.
    void Reserve(std::size_t rows);
    // The row appended after the others, with the hash of its folded name.
    void Append(std::size_t hash);
    // The row at position has gone; those after it move up by one.
    void RemoveAt(std::size_t position);
    // The position of the first row with this hash for which matches(position) holds.
    template <typename Matches>
    std::optional<std::size_t> Find(std::size_t hash, Matches matches) const {
        if (m_slots.empty()) {
            return std::nullopt;
        }
        std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = hash & mask; m_slots[slot] != 0; slot = (slot + 1) & mask) {
            std::size_t position = m_slots[slot] - 1;
            if (m_hashes[position] == hash && matches(position)) {
                return position;
            }
        }
        return std::nullopt;
    }

private:
    void Rebuild();
    void Place(std::size_t position);

    std::vector<std::size_t> m_hashes;   // by position
    std::vector<std::uint32_t> m_slots;  // position + 1, or 0 for none; a power of two long
};

}  // namespace vnr::registry
