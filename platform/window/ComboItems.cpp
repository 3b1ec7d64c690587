#include "platform/window/ComboItems.h"

#include <utility>

namespace vnr::win {
namespace {

std::uint64_t BigEndian(const std::string& key, std::size_t from) {
    std::uint64_t value = 0;
    for (std::size_t i = from; i < from + 8; ++i) {
        value = (value << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    }
    return value;
}

}  // namespace

void ComboItems::Update(std::int32_t node) {
    Node& n = N(node);
    n.size = 1 + SizeOf(n.left) + SizeOf(n.right);
}

bool ComboItems::KeyLess(std::int32_t a, std::int32_t b) const {
    const Node& x = N(a);
    const Node& y = N(b);
    if (x.prefix[0] != y.prefix[0]) {
        return x.prefix[0] < y.prefix[0];
    }
    if (x.prefix[1] != y.prefix[1]) {
        return x.prefix[1] < y.prefix[1];
    }
    return m_keys[static_cast<std::size_t>(a)] < m_keys[static_cast<std::size_t>(b)];
}

// Down the path by key, each node passed growing by one and counting
// itself and what lies to its left when the new one goes right; on the way
// back up, a new node whose priority is higher turns above its parent (only
// then are sizes counted again from the children).
std::int32_t ComboItems::InsertByKey(std::int32_t tree, std::int32_t fresh, int& index) {
    if (tree == kNone) {
        return fresh;
    }
    N(tree).size += 1;
    if (KeyLess(fresh, tree)) {
        const std::int32_t child = InsertByKey(N(tree).left, fresh, index);
        N(tree).left = child;
        if (N(child).priority > N(tree).priority) {
            N(tree).left = N(child).right;
            Update(tree);
            N(child).right = tree;
            Update(child);
            return child;
        }
    } else {
        index += SizeOf(N(tree).left) + 1;
        const std::int32_t child = InsertByKey(N(tree).right, fresh, index);
        N(tree).right = child;
        if (N(child).priority > N(tree).priority) {
            N(tree).right = N(child).left;
            Update(tree);
            N(child).left = tree;
            Update(child);
            return child;
        }
    }
    return tree;
}

// The first `count` items go to left, the rest to right.
void ComboItems::Split(std::int32_t tree, int count, std::int32_t& left, std::int32_t& right) {
    if (tree == kNone) {
        left = kNone;
        right = kNone;
        return;
    }
    if (SizeOf(N(tree).left) < count) {
        std::int32_t rest = kNone;
        Split(N(tree).right, count - SizeOf(N(tree).left) - 1, rest, right);
        N(tree).right = rest;
        Update(tree);
        left = tree;
    } else {
        std::int32_t rest = kNone;
        Split(N(tree).left, count, left, rest);
        N(tree).left = rest;
        Update(tree);
        right = tree;
    }
}

std::int32_t ComboItems::Merge(std::int32_t left, std::int32_t right) {
    if (left == kNone) {
        return right;
    }
    if (right == kNone) {
        return left;
    }
    if (N(left).priority > N(right).priority) {
        const std::int32_t merged = Merge(N(left).right, right);
        N(left).right = merged;
        Update(left);
        return left;
    }
    const std::int32_t merged = Merge(left, N(right).left);
    N(right).left = merged;
    Update(right);
    return right;
}

std::int32_t ComboItems::NewNode(std::u16string text, std::string key) {
    Node node;
    node.prefix[0] = BigEndian(key, 0);
    node.prefix[1] = BigEndian(key, 8);
    node.priority = NextPriority();
    std::int32_t id = 0;
    if (!m_free.empty()) {
        id = m_free.back();
        m_free.pop_back();
        N(id) = node;
        m_keys[static_cast<std::size_t>(id)] = std::move(key);
        m_texts[static_cast<std::size_t>(id)] = std::move(text);
    } else {
        id = static_cast<std::int32_t>(m_nodes.size());
        m_nodes.push_back(node);
        m_keys.push_back(std::move(key));
        m_texts.push_back(std::move(text));
    }
    return id;
}

std::uint32_t ComboItems::NextPriority() {
    // xorshift32: enough to keep the tree balanced in expectation.
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    return m_seed;
}

const std::u16string& ComboItems::At(int index) const {
    std::int32_t node = m_root;
    for (;;) {
        const int before = SizeOf(N(node).left);
        if (index < before) {
            node = N(node).left;
        } else if (index == before) {
            return m_texts[static_cast<std::size_t>(node)];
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
        texts.push_back(m_texts[static_cast<std::size_t>(node)]);
    }
    return texts;
}

int ComboItems::InsertSorted(std::u16string text, std::string key) {
    const std::int32_t node = NewNode(std::move(text), std::move(key));
    int index = 0;
    m_root = InsertByKey(m_root, node, index);
    return index;
}

int ComboItems::InsertAt(int index, std::u16string text, std::string key) {
    const std::int32_t node = NewNode(std::move(text), std::move(key));
    std::int32_t left = kNone;
    std::int32_t right = kNone;
    Split(m_root, index, left, right);
    m_root = Merge(Merge(left, node), right);
    return index;
}

void ComboItems::Erase(int index) {
    std::int32_t left = kNone;
    std::int32_t middle = kNone;
    std::int32_t right = kNone;
    Split(m_root, index, left, middle);
    std::int32_t gone = kNone;
    Split(middle, 1, gone, right);
    m_root = Merge(left, right);
    m_keys[static_cast<std::size_t>(gone)].clear();
    m_texts[static_cast<std::size_t>(gone)].clear();
    m_free.push_back(gone);
}

void ComboItems::Clear() {
    m_nodes.clear();
    m_keys.clear();
    m_texts.clear();
    m_free.clear();
    m_root = kNone;
}

}  // namespace vnr::win
