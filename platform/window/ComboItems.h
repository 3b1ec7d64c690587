// ComboItems: the list of a combo box, each item with the key it sorts by.
//
// An order-statistic tree (a treap whose nodes know the size of their
// subtree): an item is found by its index, inserted at an index or by its
// key, and removed, each in O(log n) expected, so that a sorted list of n
// names fills in O(n log n) and still tells every insert's index. The nodes
// live side by side in one array and name each other by their place in it,
// so that a walk down the tree stays within a small, contiguous block.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vnr::win {

class ComboItems {
public:
    // Attributes
    int Size() const { return SizeOf(m_root); }
    bool Empty() const { return m_root == kNone; }
    // index must be below Size().
    const std::u16string& At(int index) const;
    // The texts in list order.
    std::vector<std::u16string> Texts() const;
    // The first index from `start` on, wrapping around, whose text matches; -1 for none.
    template <typename Match>
    int FindFrom(int start, Match match) const;

    // Operations
    // After every item whose key is less than or equal to key (so equal keys
    // keep the order they came in); returns the new item's index.
    int InsertSorted(std::u16string text, std::string key);
    // index from 0 to Size(); returns index.
    int InsertAt(int index, std::u16string text, std::string key = {});
    // index must be below Size().
    void Erase(int index);
    void Clear();

private:
    static constexpr std::int32_t kNone = -1;
    struct Node {
        // The first bytes of the key, big-endian, so that most comparisons
        // need no look at the key's own storage.
        std::uint64_t prefix[2] = {0, 0};
        std::uint32_t priority = 0;
        std::int32_t size = 1;
        std::int32_t left = kNone;
        std::int32_t right = kNone;
    };

    int SizeOf(std::int32_t node) const {
        return node == kNone ? 0 : m_nodes[static_cast<std::size_t>(node)].size;
    }
    Node& N(std::int32_t node) { return m_nodes[static_cast<std::size_t>(node)]; }
    const Node& N(std::int32_t node) const { return m_nodes[static_cast<std::size_t>(node)]; }
    void Update(std::int32_t node);
    bool KeyLess(std::int32_t a, std::int32_t b) const;
    std::int32_t InsertByKey(std::int32_t tree, std::int32_t fresh, int& index);
    void Split(std::int32_t tree, int count, std::int32_t& left, std::int32_t& right);
    std::int32_t Merge(std::int32_t left, std::int32_t right);
    std::int32_t NewNode(std::u16string text, std::string key);
    std::vector<std::int32_t> InOrder() const;
    std::uint32_t NextPriority();

    std::vector<Node> m_nodes;
    std::vector<std::string> m_keys;
    std::vector<std::u16string> m_texts;
    std::vector<std::int32_t> m_free;
    std::int32_t m_root = kNone;
    std::uint32_t m_seed = 0x9E3779B9u;
};

template <typename Match>
int ComboItems::FindFrom(int start, Match match) const {
    const std::vector<std::int32_t> order = InOrder();
    const int n = static_cast<int>(order.size());
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        if (match(m_texts[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])])) {
            return i;
        }
    }
    return -1;
}

}  // namespace vnr::win
