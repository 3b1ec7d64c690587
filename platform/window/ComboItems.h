// ComboItems: the list of a combo box, each item with the key it sorts by.
//
// The items lie in order in blocks of at most kBlockSize, each block a
// small sorted array; a Fenwick tree over the blocks' sizes gives the index
// where a block begins, and the blocks' first keys lie side by side in one
// array. A sorted insert looks for its block among the first keys and for
// its place in the block, moves at most one block's entries aside and tells
// its index: O(log n) comparisons, nearly all of them in memory just read,
// where a tree of one node per item would wander all over the list's memory
// once it outgrows the caches. A full block splits in two, which renumbers
// the blocks (n / kBlockSize of them) once per kBlockSize / 2 inserts. An
// item is found by its index, inserted at an index and removed the same
// way. A name that sorts after the last one (names that arrive in order)
// is compared with the last item only.
//
// Texts and the rests of keys lie end to end in one buffer each, not in a
// block of their own per item: a fill allocates a few growing buffers, and
// a list is let go of in a few frees.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vnr::win {

class ComboItems {
public:
    // Attributes
    int Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    // index must be below Size(); valid until the list next changes.
    std::u16string_view At(int index) const;
    // The texts in list order.
    std::vector<std::u16string> Texts() const;
    // The first index from `start` on, wrapping around, whose text matches; -1 for none.
    template <typename Match>
    int FindFrom(int start, Match match) const;

    // Operations
    // After every item whose key is less than or equal to key (so equal keys
    // keep the order they came in); returns the new item's index.
    int InsertSorted(std::u16string_view text, std::string_view key);
    // index from 0 to Size(); returns index.
    int InsertAt(int index, std::u16string_view text, std::string_view key = {});
    // index must be below Size().
    void Erase(int index);
    void Clear();

private:
    static constexpr std::size_t kPrefixBytes = 16;
    static constexpr std::size_t kBlockSize = 64;
    // An item as its block holds it: the key's first bytes, big-endian,
    // zero-padded (most comparisons end here), and the item it stands for.
    struct Entry {
        std::uint64_t prefix[2] = {0, 0};
        std::int32_t item = 0;
    };
    // Where an item's text and the rest of its key (beyond the prefix) lie
    // in their buffers; what a comparison rarely needs.
    struct Item {
        std::uint32_t text = 0;
        std::uint32_t textLength = 0;
        std::uint32_t tail = 0;
        std::uint32_t keyLength = 0;
        std::uint32_t TailLength() const {
            return keyLength > kPrefixBytes ? keyLength - static_cast<std::uint32_t>(kPrefixBytes) : 0;
        }
    };
    // A block and where in it: the item at `at` of block `block`.
    struct Place {
        std::size_t block = 0;
        std::size_t at = 0;
    };

    bool KeyLess(const Entry& a, const Entry& b) const;
    bool RestLess(std::int32_t a, std::int32_t b) const;
    Entry NewEntry(std::u16string_view text, std::string_view key);
    std::u16string_view TextOf(std::int32_t item) const;
    std::string_view TailOf(std::int32_t item) const;
    Place PlaceOf(int index) const;
    int BlockStart(std::size_t block) const;
    void Grow(std::size_t block, int by);
    void Put(Place place, const Entry& entry);
    void RebuildStarts();
    std::vector<std::int32_t> InOrder() const;
    void Compact();

    std::vector<std::vector<Entry>> m_blocks;
    std::vector<Entry> m_firsts;  // each block's first entry
    std::vector<int> m_starts;    // Fenwick tree of the blocks' sizes, from 1
    std::vector<Item> m_items;    // by item
    std::vector<std::int32_t> m_free;
    std::u16string m_textUnits;
    std::string m_tailBytes;
    // Units and bytes of erased items, given back when they outweigh the rest.
    std::size_t m_deadUnits = 0;
    std::size_t m_deadBytes = 0;
    int m_size = 0;
};

template <typename Match>
int ComboItems::FindFrom(int start, Match match) const {
    const std::vector<std::int32_t> order = InOrder();
    const int n = static_cast<int>(order.size());
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        if (match(TextOf(order[static_cast<std::size_t>(i)]))) {
            return i;
        }
    }
    return -1;
}

}  // namespace vnr::win
