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

// Each operation done on the list and on the model, the indexes compared.
class ModelRun {
public:
    ComboItems items;
    std::vector<Item> model;

    int Size() const { return static_cast<int>(model.size()); }
    void InsertSorted(const Item& item, int step) {
        auto at = std::upper_bound(model.begin(), model.end(), item.key,
                                   [](const std::string& key, const Item& it) { return key < it.key; });
        const int expected = static_cast<int>(at - model.begin());
        model.insert(at, item);
        ASSERT_EQ(items.InsertSorted(item.text, item.key), expected) << "step " << step;
    }
    // A key that keeps the list in order, as a sorted box's callers do.
    void InsertAt(int index, std::u16string text, int step) {
        Item item{std::move(text),
                  index > 0 ? model[static_cast<std::size_t>(index - 1)].key : std::string()};
        model.insert(model.begin() + index, item);
        ASSERT_EQ(items.InsertAt(index, item.text, item.key), index) << "step " << step;
    }
    void Erase(int index) {
        model.erase(model.begin() + index);
        items.Erase(index);
    }
};

TEST(ComboItems, EveryOperationAgreesWithAPlainList) {
    std::mt19937 random(20261225);
    ModelRun run;
    for (int step = 0; step < 4000; ++step) {
        const int what = static_cast<int>(random() % 10);
        const int size = run.Size();
        if (what < 6) {
            // Few distinct keys, so that equal keys are common.
            run.InsertSorted(Item{TextOf(step), std::string(1, static_cast<char>('a' + random() % 12))},
                             step);
        } else if (what < 7) {
            run.InsertAt(static_cast<int>(random() % static_cast<unsigned>(size + 1)), TextOf(step), step);
        } else if (size > 0) {
            run.Erase(static_cast<int>(random() % static_cast<unsigned>(size)));
        }
        if (step % 97 == 0) {
            ExpectSame(run.items, run.model, step);
        }
    }
    ExpectSame(run.items, run.model, -1);

    ComboItems copy = run.items;
    run.items.Clear();
    EXPECT_EQ(run.items.Size(), 0);
    EXPECT_TRUE(run.items.Empty());
    ExpectSame(copy, run.model, -2);
}

// Keys that agree in their first bytes and differ after them, by a byte
// above 0x7F, or only in their length (zeros at the end); names that
// arrive in order, then anywhere, most of them erased again, long texts.
TEST(ComboItems, LongKeysInOrderAndMostlyErasedAgreeWithAPlainList) {
    const std::string common(15, 'k');
    const std::vector<std::string> keys = {
        "",
        std::string("a"),
        std::string("a\0", 2),
        std::string("a\0\0", 3),
        common,
        common + '\0',
        common + 'k',
        common + "k" + '\0',
        common + "ka",
        common + "kb",
        common + "k\xF0",
        common + "k" + std::string(20, 'c'),
        common + "k" + std::string(20, 'c') + '\0',
        common + "l",
        std::string(40, '\xF0'),
    };
    auto longText = [](int n) { return TextOf(n) + std::u16string(30, u'x'); };
    std::mt19937 random(7);
    ModelRun run;
    int step = 0;
    // In order, each one after the last, with equal keys among them.
    std::vector<std::string> ascending;
    for (int i = 0; i < 300; ++i) {
        ascending.push_back(keys[random() % keys.size()]);
    }
    std::sort(ascending.begin(), ascending.end());
    for (const std::string& key : ascending) {
        run.InsertSorted(Item{longText(step), key}, step);
        ++step;
    }
    ExpectSame(run.items, run.model, step);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 600; ++i, ++step) {
            const int what = static_cast<int>(random() % 10);
            const int size = run.Size();
            if (what < 3) {
                run.InsertSorted(Item{longText(step), keys[random() % keys.size()]}, step);
            } else if (what < 4) {
                // At the end, where the list grows along its last items.
                run.InsertAt(size, longText(step), step);
            } else if (size > 0) {
                run.Erase(static_cast<int>(random() % static_cast<unsigned>(size)));
            }
            if (step % 53 == 0) {
                ExpectSame(run.items, run.model, step);
            }
        }
        ExpectSame(run.items, run.model, step);
        while (run.Size() > 0) {
            run.Erase(run.Size() - 1);
        }
        ExpectSame(run.items, run.model, step);
    }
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
        EXPECT_EQ(items.FindFrom(c.start, [&](std::u16string_view t) { return t == c.wanted; }), c.found)
            << "from " << c.start;
    }
    EXPECT_EQ(ComboItems().FindFrom(0, [](std::u16string_view) { return true; }), -1);
}

}  // namespace
