// ComboItems: the list of a combo box, each item with the key it sorts by.
//
// An order-statistic tree (a treap whose nodes know how many items lie in
// their left subtree): an item is found by its index, inserted at an index
// or by its key, and removed, each in O(log n) expected, and every insert
// tells its index. A walk down the tree reads only the nodes on its path:
// the count a node keeps is all the walk needs to know the index, so no
// child is looked at beside it. The nodes live side by side in one array,
// 32 bytes each, and name each other by their place in it.
//
// Names mostly arrive in order (cards created one after another in the
// order of their names): an item whose key sorts after the last item is
// appended along the tree's right edge, which is kept from one append to
// the next, so that a fill in order costs O(1) per item.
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
    static constexpr std::int32_t kNone = -1;
    static constexpr std::size_t kPrefixBytes = 16;
    struct alignas(32) Node {
        // The key's first bytes, big-endian, zero-padded: most comparisons
        // end here, without a look at the rest of the key.
        std::uint64_t prefix[2] = {0, 0};
        std::int32_t left = kNone;
        std::int32_t right = kNone;
        std::int32_t before = 0;  // items in the left subtree
        std::uint32_t priority = 0;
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
    // A node of the right edge, with its index in the list.
    struct EdgeNode {
        std::int32_t node;
        int index;
    };

    Node& N(std::int32_t node) { return m_nodes[static_cast<std::size_t>(node)]; }
    const Node& N(std::int32_t node) const { return m_nodes[static_cast<std::size_t>(node)]; }
    bool KeyLess(std::int32_t a, std::int32_t b) const;
    bool RestLess(std::int32_t a, std::int32_t b) const;
    std::int32_t InsertByKey(std::int32_t tree, std::int32_t fresh, int& index);
    int Append(std::int32_t fresh);
    void FindRightEdge();
    std::int32_t LastNode() const;
    void Split(std::int32_t tree, int count, std::int32_t& left, std::int32_t& right);
    std::int32_t Merge(std::int32_t left, std::int32_t right, int leftSize);
    std::int32_t NewNode(std::u16string_view text, std::string_view key);
    std::u16string_view TextOf(std::int32_t node) const;
    std::string_view TailOf(std::int32_t node) const;
    void Compact();
    std::vector<std::int32_t> InOrder() const;
    std::uint32_t NextPriority();

    std::vector<Node> m_nodes;
    std::vector<Item> m_items;  // by node
    std::u16string m_textUnits;
    std::string m_tailBytes;
    // Units and bytes of erased items, given back when they outweigh the rest.
    std::size_t m_deadUnits = 0;
    std::size_t m_deadBytes = 0;
    std::vector<std::int32_t> m_free;
    std::int32_t m_root = kNone;
    std::int32_t m_last = kNone;  // the last item in list order
    int m_size = 0;
    // The right edge from the root down, while appends follow one another;
    // any other change makes it stale.
    std::vector<EdgeNode> m_edge;
    bool m_edgeKnown = false;
    std::uint32_t m_seed = 0x9E3779B9u;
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
