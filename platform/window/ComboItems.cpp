#include "platform/window/ComboItems.h"

#include <utility>

namespace vnr::win {
namespace {

std::uint64_t BigEndian(std::string_view key, std::size_t from) {
    std::uint64_t value = 0;
    for (std::size_t i = from; i < from + 8; ++i) {
        value = (value << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    }
    return value;
}

// Erased text below this size is left where it lies.
constexpr std::size_t kWorthCompacting = 256;

}  // namespace

// Computed without a branch on the first word: neighbours in the list
// often share it, so which way such a branch goes cannot be guessed.
bool ComboItems::KeyLess(std::int32_t a, std::int32_t b) const {
    const Node& x = N(a);
    const Node& y = N(b);
    const bool firstSame = x.prefix[0] == y.prefix[0];
    if (firstSame && x.prefix[1] == y.prefix[1]) [[unlikely]] {
        return RestLess(a, b);
    }
    return (x.prefix[0] < y.prefix[0]) | (firstSame & (x.prefix[1] < y.prefix[1]));
}

// Where the prefixes agree, the shorter of two keys has only zeros after
// its end in its prefix, so it is a beginning of the longer one: the rests
// decide, and where they are alike (both empty), the lengths.
bool ComboItems::RestLess(std::int32_t a, std::int32_t b) const {
    const std::string_view p = TailOf(a);
    const std::string_view q = TailOf(b);
    if (p != q) {
        return p < q;
    }
    return m_items[static_cast<std::size_t>(a)].keyLength < m_items[static_cast<std::size_t>(b)].keyLength;
}

// Down the path by key: a node passed on its left counts one more item
// there, one passed on its right adds what lies to its left and itself to
// the index. On the way back up, a new node whose priority is higher turns
// above its parent, and the two counts are moved over.
std::int32_t ComboItems::InsertByKey(std::int32_t tree, std::int32_t fresh, int& index) {
    if (tree == kNone) {
        return fresh;
    }
    if (KeyLess(fresh, tree)) {
        N(tree).before += 1;
        const std::int32_t child = InsertByKey(N(tree).left, fresh, index);
        N(tree).left = child;
        if (N(child).priority > N(tree).priority) {
            N(tree).left = N(child).right;
            N(tree).before -= N(child).before + 1;
            N(child).right = tree;
            return child;
        }
    } else {
        index += N(tree).before + 1;
        const std::int32_t child = InsertByKey(N(tree).right, fresh, index);
        N(tree).right = child;
        if (N(child).priority > N(tree).priority) {
            N(tree).right = N(child).left;
            N(child).left = tree;
            N(child).before += N(tree).before + 1;
            return child;
        }
    }
    return tree;
}

// The new last item goes below the last node of the right edge whose
// priority is not lower; the edge nodes of lower priority below that one
// become its left subtree. No count changes but the new node's own.
int ComboItems::Append(std::int32_t fresh) {
    if (!m_edgeKnown) {
        FindRightEdge();
    }
    const std::uint32_t priority = N(fresh).priority;
    std::int32_t below = kNone;
    while (!m_edge.empty() && N(m_edge.back().node).priority < priority) {
        below = m_edge.back().node;
        m_edge.pop_back();
    }
    N(fresh).left = below;
    N(fresh).before = m_edge.empty() ? m_size : m_size - m_edge.back().index - 1;
    if (m_edge.empty()) {
        m_root = fresh;
    } else {
        N(m_edge.back().node).right = fresh;
    }
    m_edge.push_back(EdgeNode{fresh, m_size});
    m_last = fresh;
    return m_size++;
}

void ComboItems::FindRightEdge() {
    m_edge.clear();
    int index = 0;
    for (std::int32_t node = m_root; node != kNone; node = N(node).right) {
        index += N(node).before;
        m_edge.push_back(EdgeNode{node, index});
        index += 1;
    }
    m_edgeKnown = true;
}

std::int32_t ComboItems::LastNode() const {
    std::int32_t last = kNone;
    for (std::int32_t node = m_root; node != kNone; node = N(node).right) {
        last = node;
    }
    return last;
}

// The first `count` items go to left, the rest to right.
void ComboItems::Split(std::int32_t tree, int count, std::int32_t& left, std::int32_t& right) {
    if (tree == kNone) {
        left = kNone;
        right = kNone;
        return;
    }
    std::int32_t rest = kNone;
    if (N(tree).before < count) {
        Split(N(tree).right, count - N(tree).before - 1, rest, right);
        N(tree).right = rest;
        left = tree;
    } else {
        Split(N(tree).left, count, left, rest);
        N(tree).left = rest;
        N(tree).before -= count;
        right = tree;
    }
}

// leftSize: the number of items in left.
std::int32_t ComboItems::Merge(std::int32_t left, std::int32_t right, int leftSize) {
    if (left == kNone) {
        return right;
    }
    if (right == kNone) {
        return left;
    }
    if (N(left).priority > N(right).priority) {
        const std::int32_t merged = Merge(N(left).right, right, leftSize - N(left).before - 1);
        N(left).right = merged;
        return left;
    }
    const std::int32_t merged = Merge(left, N(right).left, leftSize);
    N(right).left = merged;
    N(right).before += leftSize;
    return right;
}

std::int32_t ComboItems::NewNode(std::u16string_view text, std::string_view key) {
    Node node;
    node.prefix[0] = BigEndian(key, 0);
    node.prefix[1] = BigEndian(key, 8);
    node.priority = NextPriority();
    Item item;
    item.text = static_cast<std::uint32_t>(m_textUnits.size());
    item.textLength = static_cast<std::uint32_t>(text.size());
    m_textUnits.append(text);
    item.tail = static_cast<std::uint32_t>(m_tailBytes.size());
    item.keyLength = static_cast<std::uint32_t>(key.size());
    if (key.size() > kPrefixBytes) {
        m_tailBytes.append(key.substr(kPrefixBytes));
    }
    std::int32_t id = 0;
    if (!m_free.empty()) {
        id = m_free.back();
        m_free.pop_back();
        N(id) = node;
        m_items[static_cast<std::size_t>(id)] = item;
    } else {
        id = static_cast<std::int32_t>(m_nodes.size());
        m_nodes.push_back(node);
        m_items.push_back(item);
    }
    return id;
}

std::u16string_view ComboItems::TextOf(std::int32_t node) const {
    const Item& item = m_items[static_cast<std::size_t>(node)];
    return std::u16string_view(m_textUnits).substr(item.text, item.textLength);
}

std::string_view ComboItems::TailOf(std::int32_t node) const {
    const Item& item = m_items[static_cast<std::size_t>(node)];
    return std::string_view(m_tailBytes).substr(item.tail, item.TailLength());
}

// The buffers written afresh with the items still in the list.
void ComboItems::Compact() {
    std::u16string units;
    std::string bytes;
    units.reserve(m_textUnits.size() - m_deadUnits);
    bytes.reserve(m_tailBytes.size() - m_deadBytes);
    for (std::int32_t node : InOrder()) {
        Item& item = m_items[static_cast<std::size_t>(node)];
        const std::u16string_view text = TextOf(node);
        const std::string_view tail = TailOf(node);
        item.text = static_cast<std::uint32_t>(units.size());
        item.tail = static_cast<std::uint32_t>(bytes.size());
        units.append(text);
        bytes.append(tail);
    }
    m_textUnits = std::move(units);
    m_tailBytes = std::move(bytes);
    m_deadUnits = 0;
    m_deadBytes = 0;
}

std::uint32_t ComboItems::NextPriority() {
    // xorshift32: enough to keep the tree balanced in expectation.
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    return m_seed;
}

std::u16string_view ComboItems::At(int index) const {
    std::int32_t node = m_root;
    for (;;) {
        const int before = N(node).before;
        if (index < before) {
            node = N(node).left;
        } else if (index == before) {
            return TextOf(node);
        } else {
            index -= before + 1;
            node = N(node).right;
        }
    }
}

std::vector<std::int32_t> ComboItems::InOrder() const {
    std::vector<std::int32_t> order;
    order.reserve(static_cast<std::size_t>(Size()));
    std::vector<std::int32_t> stack;
    std::int32_t node = m_root;
    while (node != kNone || !stack.empty()) {
        while (node != kNone) {
            stack.push_back(node);
            node = N(node).left;
        }
        node = stack.back();
        stack.pop_back();
        order.push_back(node);
        node = N(node).right;
    }
    return order;
}

std::vector<std::u16string> ComboItems::Texts() const {
    std::vector<std::u16string> texts;
    texts.reserve(static_cast<std::size_t>(Size()));
    for (std::int32_t node : InOrder()) {
        texts.emplace_back(TextOf(node));
    }
    return texts;
}

int ComboItems::InsertSorted(std::u16string_view text, std::string_view key) {
    const std::int32_t fresh = NewNode(text, key);
    if (m_last == kNone || !KeyLess(fresh, m_last)) {
        return Append(fresh);
    }
    // It sorts before the last item, so the last item stays last.
    int index = 0;
    m_root = InsertByKey(m_root, fresh, index);
    ++m_size;
    m_edgeKnown = false;
    return index;
}

int ComboItems::InsertAt(int index, std::u16string_view text, std::string_view key) {
    const std::int32_t fresh = NewNode(text, key);
    if (index == m_size) {
        return Append(fresh);
    }
    std::int32_t left = kNone;
    std::int32_t right = kNone;
    Split(m_root, index, left, right);
    m_root = Merge(Merge(left, fresh, index), right, index + 1);
    ++m_size;
    m_edgeKnown = false;
    return index;
}

void ComboItems::Erase(int index) {
    std::int32_t left = kNone;
    std::int32_t middle = kNone;
    std::int32_t right = kNone;
    Split(m_root, index, left, middle);
    std::int32_t gone = kNone;
    Split(middle, 1, gone, right);
    m_root = Merge(left, right, index);
    --m_size;
    m_edgeKnown = false;
    if (gone == m_last) {
        m_last = LastNode();
    }
    const Item& item = m_items[static_cast<std::size_t>(gone)];
    m_deadUnits += item.textLength;
    m_deadBytes += item.TailLength();
    m_free.push_back(gone);
    if ((m_deadUnits > kWorthCompacting && m_deadUnits > m_textUnits.size() / 2) ||
        (m_deadBytes > kWorthCompacting && m_deadBytes > m_tailBytes.size() / 2)) {
        Compact();
    }
}

void ComboItems::Clear() {
    m_nodes.clear();
    m_items.clear();
    m_textUnits.clear();
    m_tailBytes.clear();
    m_deadUnits = 0;
    m_deadBytes = 0;
    m_free.clear();
    m_edge.clear();
    m_edgeKnown = false;
    m_root = kNone;
    m_last = kNone;
    m_size = 0;
}

}  // namespace vnr::win
