// The combo box's list structure against a plain vector that does the same
// operations the slow, obvious way.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/window/ComboItems.h"

namespace {

using vnr::win::ComboItems;

struct Item {
    std::u16string text;
    std::string key;
};

std::u16string TextOf(int n) {
    std::u16string text = u"item";
    for (char c : std::to_string(n)) {
        text += static_cast<char16_t>(c);
    }
    return text;
}

void ExpectSame(const ComboItems& items, const std::vector<Item>& model, int step) {
    ASSERT_EQ(items.Size(), static_cast<int>(model.size())) << "after step " << step;
    std::vector<std::u16string> texts = items.Texts();
    for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(items.At(static_cast<int>(i)), model[i].text) << "index " << i << " after step " << step;
        ASSERT_EQ(texts[i], model[i].text) << "index " << i << " after step " << step;
    }
}

TEST(ComboItems, EveryOperationAgreesWithAPlainList) {
    std::mt19937 random(20261225);
    ComboItems items;
    std::vector<Item> model;
    for (int step = 0; step < 4000; ++step) {
        const int what = static_cast<int>(random() % 10);
        const int size = static_cast<int>(model.size());
        if (what < 6) {
            // Few distinct keys, so that equal keys are common.
            Item item{TextOf(step), std::string(1, static_cast<char>('a' + random() % 12))};
            auto at = std::upper_bound(model.begin(), model.end(), item.key,
                                       [](const std::string& key, const Item& it) { return key < it.key; });
            const int expected = static_cast<int>(at - model.begin());
            model.insert(at, item);
            ASSERT_EQ(items.InsertSorted(item.text, item.key), expected) << "step " << step;
        } else if (what < 7) {
            const int index = static_cast<int>(random() % static_cast<unsigned>(size + 1));
            // A key that keeps the list in order, as a sorted box's callers do.
            Item item{TextOf(step), index > 0 ? model[static_cast<std::size_t>(index - 1)].key : std::string()};
            model.insert(model.begin() + index, item);
            ASSERT_EQ(items.InsertAt(index, item.text, item.key), index);
        } else if (size > 0) {
            const int index = static_cast<int>(random() % static_cast<unsigned>(size));
            model.erase(model.begin() + index);
            items.Erase(index);
        }
        if (step % 97 == 0) {
            ExpectSame(items, model, step);
        }
    }
    ExpectSame(items, model, -1);

    ComboItems copy = items;
    items.Clear();
    EXPECT_EQ(items.Size(), 0);
    EXPECT_TRUE(items.Empty());
    ExpectSame(copy, model, -2);
}

TEST(ComboItems, FindFromWrapsAroundFromTheStart) {
    ComboItems items;
    for (const char16_t* text : {u"a", u"b", u"a", u"c"}) {
        items.InsertAt(items.Size(), text);
    }
    const struct {
        int start;
        std::u16string wanted;
        int found;
    } cases[] = {{0, u"a", 0}, {1, u"a", 2}, {3, u"a", 0}, {0, u"c", 3}, {0, u"z", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(items.FindFrom(c.start, [&](const std::u16string& t) { return t == c.wanted; }), c.found)
            << "from " << c.start;
    }
    EXPECT_EQ(ComboItems().FindFrom(0, [](const std::u16string&) { return true; }), -1);
}

}  // namespace
