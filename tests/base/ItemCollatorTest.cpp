// The sorted combo box's order: the user's locale, without regard to case.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/base/ItemCollator.h"

namespace {

using vnr::CollationLocale;
using vnr::ItemCollator;

// ListedOrder gives indexes into the views, not names, so each index is looked up in names again.
// The views only borrow the strings of names, which the caller's reference keeps alive throughout.
std::vector<std::u16string> Sorted(const ItemCollator& collator, const std::vector<std::u16string>& names) {
    const std::vector<std::u16string_view> views(names.begin(), names.end());
    std::vector<std::u16string> sorted;
    for (std::size_t index : collator.ListedOrder(views)) {
        sorted.push_back(names[index]);
    }
    return sorted;
}

// The names are added out of order, so returning them untouched would fail. Case is passed over:
// "Émile" comes before "émilie" because e sorts before i at the fifth letter, and "zeta" before
// "Zoë" because e sorts before o. An empty locale is held to the same order as en_US.
TEST(ItemCollator, NamesSortAsAUserOfTheLocaleExpects) {
    const struct {
        const char* locale;
        std::vector<std::u16string> added;
        std::vector<std::u16string> listed;
    } cases[] = {
        {"en_US",
         {u"Émile", u"zeta", u"Adam", u"émilie", u"Zoë"},
         {u"Adam", u"Émile", u"émilie", u"zeta", u"Zoë"}},
        {"",
         {u"Émile", u"zeta", u"Adam", u"émilie", u"Zoë"},
         {u"Adam", u"Émile", u"émilie", u"zeta", u"Zoë"}},
        {"en_US", {u"zeta", u"Öberg", u"Adam"}, {u"Adam", u"Öberg", u"zeta"}},
        // Swedish letters after z.
        {"sv_SE", {u"zeta", u"Öberg", u"Adam", u"Åsa"}, {u"Adam", u"zeta", u"Åsa", u"Öberg"}},
        {"de", {u"Zahn", u"Ähre", u"Affe"}, {u"Affe", u"Ähre", u"Zahn"}},
        {"en_US", {u"beta", u"ALPHA", u"Gamma", u"alpine"}, {u"ALPHA", u"alpine", u"beta", u"Gamma"}},
    };
    for (const auto& c : cases) {
        ItemCollator collator(c.locale);
        EXPECT_EQ(Sorted(collator, c.added), c.listed) << "locale " << c.locale;
    }
}

TEST(ItemCollator, CaseAndTheSpellingOfAnAccentMakeNoDifference) {
    ItemCollator collator("en_US");
    // The last pair spells é as e plus a combining acute, six units against five, so the key
    // cannot simply be the text's own units.
    const std::pair<std::u16string, std::u16string> same[] = {
        {u"Home", u"HOME"}, {u"émile", u"ÉMILE"}, {u"e\u0301mile", u"émile"}};
    for (const auto& [a, b] : same) {
        EXPECT_EQ(collator.SortKey(a), collator.SortKey(b));
    }
    EXPECT_NE(collator.SortKey(u"emile"), collator.SortKey(u"émile")) << "an accent is not case";
    EXPECT_LT(collator.SortKey(u""), collator.SortKey(u"a")) << "nothing sorts first";
}

TEST(ItemCollator, TheLocaleComesFromLcAllThenLcCollateThenLang) {
    using Env = std::map<std::string, std::string>;
    const struct {
        Env env;
        std::string locale;
    } cases[] = {
        {{}, ""},
        {{{"LANG", "en_US.UTF-8"}}, "en_US"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_COLLATE", "sv_SE.UTF-8"}}, "sv_SE"},
        {{{"LANG", "de_DE"}, {"LC_COLLATE", "sv_SE"}, {"LC_ALL", "fr_FR.UTF-8"}}, "fr_FR"},
        {{{"LC_ALL", ""}, {"LANG", "fr_FR@euro"}}, "fr_FR"},
        {{{"LC_ALL", "C"}, {"LANG", "fr_FR"}}, ""},
        {{{"LC_ALL", "C.UTF-8"}}, ""},
        {{{"LANG", "POSIX"}}, ""},
    };
    for (const auto& c : cases) {
        // The lookup is passed in, so no case touches the process environment. An unset name gives
        // nullptr, an empty one "". An empty LC_ALL falls through to LANG and gives fr_FR, while
        // "C" ends the search with no locale.
        const std::string found = CollationLocale([&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it != c.env.end() ? it->second.c_str() : nullptr;
        });
        EXPECT_EQ(found, c.locale);
    }
}

}  // namespace
