// ComboItems: the list of a combo box, each item with the key it sorts by.
//
// An order-statistic tree (a treap whose nodes know the size of their
// subtree): an item is found by its index, inserted at an index or by its
// key, and removed, each in O(log n) expected, so that a sorted list of n
// names fills in O(n log n) and still tells every insert's index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vnr::win {

class ComboItems {
public:
    ComboItems();
    ComboItems(const ComboItems& other);
    ComboItems& operator=(const ComboItems& other);
    ComboItems(ComboItems&&) noexcept;
    ComboItems& operator=(ComboItems&&) noexcept;
    ~ComboItems();

    // Attributes
    int Size() const;
    bool Empty() const { return m_root == nullptr; }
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
    struct Node;
    using Link = std::unique_ptr<Node>;
    static int SizeOf(const Link& node);
    static void Update(Node& node);
    static void Split(Link tree, int count, Link& left, Link& right);
    static Link Merge(Link left, Link right);
    static Link Copy(const Link& node);
    static void Release(Link tree);
    std::vector<const Node*> InOrder() const;
    std::uint32_t NextPriority();

    Link m_root;
    std::uint32_t m_seed = 0x9E3779B9u;
};

template <typename Match>
int ComboItems::FindFrom(int start, Match match) const {
    const std::vector<std::u16string> texts = Texts();
    const int n = static_cast<int>(texts.size());
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        if (match(texts[static_cast<std::size_t>(i)])) {
            return i;
        }
    }
    return -1;
}

}  // namespace vnr::win
