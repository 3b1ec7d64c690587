/*
 * Holds a list of strings split into blocks of small entries, so that an insert or erase shifts
 * entries in one block rather than the whole list. An entry carries the first bytes of its sort
 * key and an item id; the id leads to a record of where the text and the rest of the key lie in
 * two shared buffers. A tree of block sizes, m_starts, turns an index into a block and back, and
 * m_firsts copies the head of each block for the sorted search. Inserts go through NewEntry and
 * then Put, and Erase leaves dead text behind until Compact rewrites the buffers.
 */
#include "platform/window/ComboItems.h"

#include <algorithm>
#include <utility>

namespace vnr::win {
namespace {

// Eight key bytes as one number, so that comparing numbers gives the byte order of the keys. A
// short key is filled with zeros: "AB" becomes 0x4142000000000000, which is below "B" at
// 0x4200000000000000.
std::uint64_t BigEndian(std::string_view key, std::size_t from) {
    std::uint64_t value = 0;
    for (std::size_t i = from; i < from + 8; ++i) {
        value = (value << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    }
    return value;
}

// Erased text below this size is left where it lies.
constexpr std::size_t kWorthCompacting = 256;

// The lowest set bit, 4 for 12 (binary 1100): the number of blocks that slot i of m_starts sums.
std::size_t LowBit(std::size_t i) {
    return i & (~i + 1);
}

}  // namespace

// Computed without a branch on the first word: neighbours in the list
// often share it, so which way such a branch goes cannot be guessed.
bool ComboItems::KeyLess(const Entry& x, const Entry& y) const {
    const bool firstSame = x.prefix[0] == y.prefix[0];
    if (firstSame && x.prefix[1] == y.prefix[1]) [[unlikely]] {
        return RestLess(x.item, y.item);
    }
    return (x.prefix[0] < y.prefix[0]) | (firstSame & (x.prefix[1] < y.prefix[1]));
}

// Where the prefixes agree, the shorter of two keys has only zeros after
// its end in its prefix, so it is a beginning of the longer one: the rests
// decide, and where they are alike (both empty), the lengths.
bool ComboItems::RestLess(std::int32_t a, std::int32_t b) const {
    // string_view compares chars as unsigned bytes, the same order that BigEndian gives the
    // prefixes.
    const std::string_view p = TailOf(a);
    const std::string_view q = TailOf(b);
    if (p != q) {
        return p < q;
    }
    return m_items[static_cast<std::size_t>(a)].keyLength < m_items[static_cast<std::size_t>(b)].keyLength;
}

ComboItems::Entry ComboItems::NewEntry(std::u16string_view text, std::string_view key) {
    Item item;
    // The offsets are taken before the appends, while the buffer sizes still mark where the new
    // text and tail will begin.
    item.text = static_cast<std::uint32_t>(m_textUnits.size());
    item.textLength = static_cast<std::uint32_t>(text.size());
    m_textUnits.append(text);
    item.tail = static_cast<std::uint32_t>(m_tailBytes.size());
    item.keyLength = static_cast<std::uint32_t>(key.size());
    if (key.size() > kPrefixBytes) {
        m_tailBytes.append(key.substr(kPrefixBytes));
    }
    Entry entry;
    entry.prefix[0] = BigEndian(key, 0);
    entry.prefix[1] = BigEndian(key, 8);
    // The id of an erased item is used again and its record overwritten; its old text stays dead
    // in the buffer.
    if (!m_free.empty()) {
        entry.item = m_free.back();
        m_free.pop_back();
        m_items[static_cast<std::size_t>(entry.item)] = item;
    } else {
        entry.item = static_cast<std::int32_t>(m_items.size());
        m_items.push_back(item);
    }
    return entry;
}

std::u16string_view ComboItems::TextOf(std::int32_t item) const {
    const Item& it = m_items[static_cast<std::size_t>(item)];
    return std::u16string_view(m_textUnits).substr(it.text, it.textLength);
}

std::string_view ComboItems::TailOf(std::int32_t item) const {
    const Item& it = m_items[static_cast<std::size_t>(item)];
    return std::string_view(m_tailBytes).substr(it.tail, it.TailLength());
}

// The items in the blocks before this one.
int ComboItems::BlockStart(std::size_t block) const {
    int start = 0;
    // For block 6 this adds slot 6 (blocks 4 and 5) and slot 4 (blocks 0 to 3).
    for (std::size_t i = block; i > 0; i -= LowBit(i)) {
        start += m_starts[i];
    }
    return start;
}

void ComboItems::Grow(std::size_t block, int by) {
    // Visits just the slots whose sums include this block: for block 2 these are 3, 4, 8 and so
    // on.
    for (std::size_t i = block + 1; i < m_starts.size(); i += LowBit(i)) {
        m_starts[i] += by;
    }
}

// Needed whenever the number of blocks changes, since later blocks then move to other slots. Slots
// are filled in rising order, so a slot is complete before it is added to its parent.
void ComboItems::RebuildStarts() {
    m_starts.assign(m_blocks.size() + 1, 0);
    for (std::size_t i = 1; i < m_starts.size(); ++i) {
        m_starts[i] += static_cast<int>(m_blocks[i - 1].size());
        const std::size_t parent = i + LowBit(i);
        if (parent < m_starts.size()) {
            m_starts[parent] += m_starts[i];
        }
    }
}

// index must be below Size(): the last block that begins at or before it.
ComboItems::Place ComboItems::PlaceOf(int index) const {
    // Starts from the greatest power of two that is still a slot. With blocks of 3, 2 and 4 items
    // m_starts is 0, 3, 5, 4; index 6 passes slot 2 (5 items), leaving 1, and slot 3 (4 items) is
    // too much, so the place is block 2, entry 1.
    std::size_t step = 1;
    while (step * 2 < m_starts.size()) {
        step *= 2;
    }
    std::size_t block = 0;
    int rest = index;
    for (; step > 0; step /= 2) {
        if (block + step < m_starts.size() && m_starts[block + step] <= rest) {
            block += step;
            rest -= m_starts[block];
        }
    }
    return Place{block, static_cast<std::size_t>(rest)};
}

// A block grown past kBlockSize gives its second half to a new block after it.
void ComboItems::Put(Place place, const Entry& entry) {
    // The first entry needs a block, its m_firsts element and a tree slot before the common path
    // below can use them.
    if (m_blocks.empty()) {
        m_blocks.emplace_back();
        m_firsts.push_back(entry);
        RebuildStarts();
    }
    std::vector<Entry>& block = m_blocks[place.block];
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(place.at), entry);
    if (place.at == 0) {
        m_firsts[place.block] = entry;
    }
    ++m_size;
    if (block.size() <= kBlockSize) {
        Grow(place.block, 1);
        return;
    }
    const auto half = static_cast<std::ptrdiff_t>(block.size() / 2);
    std::vector<Entry> second(block.begin() + half, block.end());
    block.erase(block.begin() + half, block.end());
    const auto after = static_cast<std::ptrdiff_t>(place.block + 1);
    m_firsts.insert(m_firsts.begin() + after, second.front());
    // This may move the blocks in memory, so the reference block must not be used after it.
    m_blocks.insert(m_blocks.begin() + after, std::move(second));
    RebuildStarts();
}

// The view points into m_textUnits, so it holds only until the list is next changed.
std::u16string_view ComboItems::At(int index) const {
    const Place place = PlaceOf(index);
    return TextOf(m_blocks[place.block][place.at].item);
}

std::vector<std::int32_t> ComboItems::InOrder() const {
    std::vector<std::int32_t> order;
    order.reserve(static_cast<std::size_t>(m_size));
    for (const std::vector<Entry>& block : m_blocks) {
        for (const Entry& entry : block) {
            order.push_back(entry.item);
        }
    }
    return order;
}

std::vector<std::u16string> ComboItems::Texts() const {
    std::vector<std::u16string> texts;
    texts.reserve(static_cast<std::size_t>(m_size));
    for (std::int32_t item : InOrder()) {
        texts.emplace_back(TextOf(item));
    }
    return texts;
}

int ComboItems::InsertSorted(std::u16string_view text, std::string_view key) {
    const Entry entry = NewEntry(text, key);
    // Strings that arrive already in order skip the search and go at the end; one with a key equal
    // to the last follows it.
    if (m_blocks.empty() || !KeyLess(entry, m_blocks.back().back())) {
        const int index = m_size;
        Put(Place{m_blocks.empty() ? 0 : m_blocks.size() - 1, m_blocks.empty() ? 0 : m_blocks.back().size()},
            entry);
        return index;
    }
    auto less = [this](const Entry& a, const Entry& b) { return KeyLess(a, b); };
    // The last block whose first entry does not sort after the new one.
    const auto after = std::upper_bound(m_firsts.begin(), m_firsts.end(), entry, less);
    const std::size_t block =
        after == m_firsts.begin() ? 0 : static_cast<std::size_t>(after - m_firsts.begin()) - 1;
    const std::vector<Entry>& items = m_blocks[block];
    const auto at =
        static_cast<std::size_t>(std::upper_bound(items.begin(), items.end(), entry, less) - items.begin());
    // Worked out before Put, which may split the block and rebuild the tree.
    const int index = BlockStart(block) + static_cast<int>(at);
    Put(Place{block, at}, entry);
    return index;
}

int ComboItems::InsertAt(int index, std::u16string_view text, std::string_view key) {
    const Entry entry = NewEntry(text, key);
    // The end is no place PlaceOf can find, as it needs an index below Size().
    if (index == m_size) {
        Put(Place{m_blocks.empty() ? 0 : m_blocks.size() - 1, m_blocks.empty() ? 0 : m_blocks.back().size()},
            entry);
    } else {
        Put(PlaceOf(index), entry);
    }
    return index;
}

void ComboItems::Erase(int index) {
    const Place place = PlaceOf(index);
    std::vector<Entry>& block = m_blocks[place.block];
    const std::int32_t gone = block[place.at].item;
    block.erase(block.begin() + static_cast<std::ptrdiff_t>(place.at));
    --m_size;
    // No empty block is kept: InsertSorted reads the last entry of the last block, and m_firsts
    // needs a head for each.
    if (block.empty()) {
        const auto at = static_cast<std::ptrdiff_t>(place.block);
        m_blocks.erase(m_blocks.begin() + at);
        m_firsts.erase(m_firsts.begin() + at);
        RebuildStarts();
    } else {
        Grow(place.block, -1);
        if (place.at == 0) {
            m_firsts[place.block] = block.front();
        }
    }
    const Item& item = m_items[static_cast<std::size_t>(gone)];
    m_deadUnits += item.textLength;
    m_deadBytes += item.TailLength();
    m_free.push_back(gone);
    // Both limits must be passed: of 600 units, 301 dead ones bring a rewrite and 300 do not.
    if ((m_deadUnits > kWorthCompacting && m_deadUnits > m_textUnits.size() / 2) ||
        (m_deadBytes > kWorthCompacting && m_deadBytes > m_tailBytes.size() / 2)) {
        Compact();
    }
}

// The buffers written afresh with the items still in the list.
void ComboItems::Compact() {
    std::u16string units;
    std::string bytes;
    units.reserve(m_textUnits.size() - m_deadUnits);
    bytes.reserve(m_tailBytes.size() - m_deadBytes);
    for (std::int32_t id : InOrder()) {
        Item& item = m_items[static_cast<std::size_t>(id)];
        // Both views are taken before the offsets change, and they read the old buffers, which
        // stay whole until the loop ends. Ids do not change, so the entries in the blocks remain
        // valid.
        const std::u16string_view text = TextOf(id);
        const std::string_view tail = TailOf(id);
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

void ComboItems::Clear() {
    m_blocks.clear();
    m_firsts.clear();
    // The tree may stay empty here, because the next Put builds it along with the first block.
    m_starts.clear();
    m_items.clear();
    m_free.clear();
    m_textUnits.clear();
    m_tailBytes.clear();
    m_deadUnits = 0;
    m_deadBytes = 0;
    m_size = 0;
}

}  // namespace vnr::win
