/*
 * Hashes and compares names without regard to case, and keeps the slot table that finds a row's
 * position from its hash. Stored names are hashed as they are and callers' names are folded on the
 * way, so both must fold by the same rule or lookups miss. Rows must be appended and removed in
 * step with the caller's own list, since the index holds only hashes and positions.
 */
#include "platform/registry/NameIndex.h"

#include "platform/base/Utf.h"

namespace vnr::registry {

namespace {

// FNV-1a over the folded units, its high bits folded into the low ones that pick the slot.
constexpr std::size_t kHashStart = 14695981039346656037ULL;
constexpr std::size_t kHashPrime = 1099511628211ULL;

std::size_t Mix(std::size_t hash, char16_t unit) {
    return (hash ^ unit) * kHashPrime;
}

std::size_t Finish(std::size_t hash) {
    // Multiplying carries only upwards, so without this shift the high bits would never affect the
    // slot.
    return hash ^ (hash >> 29);
}

// Names are mostly ASCII: those units fold here, without the call to the table.
char16_t Fold(char16_t unit) {
    if (unit < 0x80) {
        return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - (u'a' - u'A')) : unit;
    }
    return FoldCase(unit);
}

constexpr std::size_t kSmallestTable = 8;

}  // namespace

std::size_t HashFolded(std::u16string_view folded) {
    std::size_t hash = kHashStart;
    for (char16_t unit : folded) {
        hash = Mix(hash, unit);
    }
    return Finish(hash);
}

std::size_t HashCallerName(std::u16string_view name) {
    std::size_t hash = kHashStart;
    for (char16_t unit : name) {
        hash = Mix(hash, Fold(unit));
    }
    return Finish(hash);
}

bool FoldsTo(std::u16string_view name, std::u16string_view folded) {
    // Folding maps one unit to one unit, so names of different lengths cannot match.
    if (name.size() != folded.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (Fold(name[i]) != folded[i]) {
            return false;
        }
    }
    return true;
}

bool FoldAlike(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) {
            return false;
        }
    }
    return true;
}

void NameIndex::Clear() {
    m_hashes.clear();
    m_slots.clear();
}

void NameIndex::Reserve(std::size_t rows) {
    // An index with rows already grows as more come.
    if (!m_hashes.empty() || rows == 0) {
        return;
    }
    m_hashes.reserve(rows);
    std::size_t size = kSmallestTable;
    // For 5 rows this gives 16 slots, and the fifth Append (10 against 16) still fits.
    while (size < rows * 2) {
        size *= 2;
    }
    if (size > m_slots.size()) {
        m_slots.assign(size, 0);
    }
}

void NameIndex::Append(std::size_t hash) {
    m_hashes.push_back(hash);
    // At most half the slots in use, so that probes stay short.
    if (m_hashes.size() * 2 > m_slots.size()) {
        Rebuild();
    } else {
        Place(m_hashes.size() - 1);
    }
}

void NameIndex::RemoveAt(std::size_t position) {
    m_hashes.erase(m_hashes.begin() + static_cast<std::ptrdiff_t>(position));
    // Later positions all shift, and emptying one slot would cut the probe runs that pass through
    // it.
    Rebuild();
}

void NameIndex::Rebuild() {
    std::size_t size = kSmallestTable;
    while (size < m_hashes.size() * 2) {
        size *= 2;
    }
    m_slots.assign(size, 0);
    // Ascending order puts the earliest of equal hashes first in its probe run, which Find relies
    // on.
    for (std::size_t position = 0; position < m_hashes.size(); ++position) {
        Place(position);
    }
}

void NameIndex::Place(std::size_t position) {
    std::size_t mask = m_slots.size() - 1;
    std::size_t slot = m_hashes[position] & mask;
    // Ends because half the slots or more are free; with 8 slots, hash 13 starts at 5, then tries
    // 6, 7, 0.
    while (m_slots[slot] != 0) {
        slot = (slot + 1) & mask;
    }
    m_slots[slot] = static_cast<std::uint32_t>(position + 1);
}

}  // namespace vnr::registry
