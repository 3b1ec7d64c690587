// The 24 values of one card, read from the card store or about to be
// written to it, by their value names.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/CString.h"

namespace vnr::cardtool {

struct CardValues {
    // In the order of the card's value names (g_aszCardValueNames).
    std::array<std::u16string, 24> values;

    std::u16string& operator[](std::u16string_view name);
    const std::u16string& operator[](std::u16string_view name) const;
    bool operator==(const CardValues&) const = default;
};

// Every value of the card through CRegistry::GetString.
CardValues ReadCardValues(const CString& strCardKey);
// Every value through CRegistry::SetString, which cuts a text to what a
// stored value holds.
void WriteCardValues(const CString& strCardKey, const CardValues& card);

// Stores the card under the card root (open with write access) as a new key
// of that name with its 24 values, as the card store writes them; with
// replace, a key of that name (in any case) is removed first. The first
// failure's code, ERROR_SUCCESS when every call succeeded.
LONG StoreCard(HKEY hCardRoot, const CString& strName, const CardValues& card, bool replace);

// Whether the card reads back as written: each text whole, or cut to what a
// stored value holds. The card store reports no failure; this finds one.
bool CardHolds(const CString& strCardKey, const CardValues& card);

// The named cards, in the order the card picker lists them.
std::vector<CString> SortedCardNames();
// The key of the card of that name, compared as the card store compares
// names (without case); nothing when there is none.
std::optional<CString> FindCardKey(const CString& strName);
// Whether the card root, and with it the default card, exists.
bool CardRootExists();

}  // namespace vnr::cardtool
