#include "platform/window/ComboItems.h"

#include <utility>

namespace vnr::win {

struct ComboItems::Node {
    std::u16string text;
    std::string key;
    std::uint32_t priority = 0;
    int size = 1;
    Link left;
    Link right;
};

ComboItems::ComboItems(const ComboItems& other) : m_root(Copy(other.m_root)), m_seed(other.m_seed) {}

ComboItems& ComboItems::operator=(const ComboItems& other) {
    if (this != &other) {
        Release(std::move(m_root));
        m_root = Copy(other.m_root);
        m_seed = other.m_seed;
    }
    return *this;
}

ComboItems::ComboItems() = default;
ComboItems::ComboItems(ComboItems&&) noexcept = default;
ComboItems& ComboItems::operator=(ComboItems&&) noexcept = default;

ComboItems::~ComboItems() {
    Release(std::move(m_root));
}

int ComboItems::SizeOf(const Link& node) {
    return node ? node->size : 0;
}

void ComboItems::Update(Node& node) {
    node.size = 1 + SizeOf(node.left) + SizeOf(node.right);
}

// The first `count` items go to left, the rest to right.
void ComboItems::Split(Link tree, int count, Link& left, Link& right) {
    if (!tree) {
        left.reset();
        right.reset();
        return;
    }
    if (SizeOf(tree->left) < count) {
        Link rest;
        Split(std::move(tree->right), count - SizeOf(tree->left) - 1, rest, right);
        tree->right = std::move(rest);
        Update(*tree);
        left = std::move(tree);
    } else {
        Link rest;
        Split(std::move(tree->left), count, left, rest);
        tree->left = std::move(rest);
        Update(*tree);
        right = std::move(tree);
    }
}

ComboItems::Link ComboItems::Merge(Link left, Link right) {
    if (!left) {
        return right;
    }
    if (!right) {
        return left;
    }
    if (left->priority > right->priority) {
        left->right = Merge(std::move(left->right), std::move(right));
        Update(*left);
        return left;
    }
    right->left = Merge(std::move(left), std::move(right->left));
    Update(*right);
    return right;
}

ComboItems::Link ComboItems::Copy(const Link& node) {
    if (!node) {
        return nullptr;
    }
    auto copy = std::make_unique<Node>();
    copy->text = node->text;
    copy->key = node->key;
    copy->priority = node->priority;
    copy->size = node->size;
    copy->left = Copy(node->left);
    copy->right = Copy(node->right);
    return copy;
}

// Frees without recursion, however the tree is shaped.
void ComboItems::Release(Link tree) {
    std::vector<Link> pending;
    if (tree) {
        pending.push_back(std::move(tree));
    }
    while (!pending.empty()) {
        Link node = std::move(pending.back());
        pending.pop_back();
        if (node->left) {
            pending.push_back(std::move(node->left));
        }
        if (node->right) {
            pending.push_back(std::move(node->right));
        }
    }
}

std::uint32_t ComboItems::NextPriority() {
    // xorshift32: enough to keep the tree balanced in expectation.
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    return m_seed;
}

int ComboItems::Size() const {
    return SizeOf(m_root);
}

const std::u16string& ComboItems::At(int index) const {
    const Node* node = m_root.get();
    for (;;) {
        const int before = SizeOf(node->left);
        if (index < before) {
            node = node->left.get();
        } else if (index == before) {
            return node->text;
        } else {
            index -= before + 1;
            node = node->right.get();
        }
    }
}

std::vector<const ComboItems::Node*> ComboItems::InOrder() const {
    std::vector<const Node*> order;
    order.reserve(static_cast<std::size_t>(Size()));
    std::vector<const Node*> stack;
    const Node* node = m_root.get();
    while (node != nullptr || !stack.empty()) {
        while (node != nullptr) {
            stack.push_back(node);
            node = node->left.get();
        }
        node = stack.back();
        stack.pop_back();
        order.push_back(node);
        node = node->right.get();
    }
    return order;
}

std::vector<std::u16string> ComboItems::Texts() const {
    std::vector<std::u16string> texts;
    texts.reserve(static_cast<std::size_t>(Size()));
    for (const Node* node : InOrder()) {
        texts.push_back(node->text);
    }
    return texts;
}

int ComboItems::InsertSorted(std::u16string text, std::string key) {
    // The number of items whose key is not greater: the new item's index.
    int index = 0;
    const Node* node = m_root.get();
    while (node != nullptr) {
        if (key < node->key) {
            node = node->left.get();
        } else {
            index += SizeOf(node->left) + 1;
            node = node->right.get();
        }
    }
    return InsertAt(index, std::move(text), std::move(key));
}

int ComboItems::InsertAt(int index, std::u16string text, std::string key) {
    auto node = std::make_unique<Node>();
    node->text = std::move(text);
    node->key = std::move(key);
    node->priority = NextPriority();
    Link left;
    Link right;
    Split(std::move(m_root), index, left, right);
    m_root = Merge(Merge(std::move(left), std::move(node)), std::move(right));
    return index;
}

void ComboItems::Erase(int index) {
    Link left;
    Link middle;
    Link right;
    Split(std::move(m_root), index, left, middle);
    Link gone;
    Split(std::move(middle), 1, gone, right);
    m_root = Merge(std::move(left), std::move(right));
}

void ComboItems::Clear() {
    Release(std::move(m_root));
}

}  // namespace vnr::win
