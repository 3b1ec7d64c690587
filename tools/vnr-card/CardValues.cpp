/*
 * Moves a card's values between the registry and an array in which position i belongs to
 * g_aszCardValueNames[i], so the order of that name table ties the readers and writers together.
 * There are two ways to write: WriteCardValues goes through CRegistry and returns nothing, so
 * CardHolds has to read the key back to learn what arrived, while StoreCard calls the registry
 * directly under a root the caller has opened and returns the error code. The functions after them
 * find cards by name and list them in display order.
 */
#include "tools/vnr-card/CardValues.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/base/ItemCollator.h"
#include "platform/registry/Registry.h"
#include "store/CRegistry.h"
#include "store/CardStore.h"

namespace vnr::cardtool {

namespace {

std::size_t IndexOf(std::u16string_view name) {
    for (std::size_t i = 0; i < std::size(g_aszCardValueNames); ++i) {
        if (name == g_aszCardValueNames[i]) {
            return i;
        }
    }
    std::abort();  // a name that is not a card value is a programming error
}

// A key that exists but cannot be opened for reading counts as missing too.
bool KeyExists(const CString& strPath) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, strPath, 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(hKey);
    return true;
}

}  // namespace

std::u16string& CardValues::operator[](std::u16string_view name) {
    return values[IndexOf(name)];
}

const std::u16string& CardValues::operator[](std::u16string_view name) const {
    return values[IndexOf(name)];
}

CardValues ReadCardValues(const CString& strCardKey) {
    CRegistry reg;
    CardValues card;
    for (std::size_t i = 0; i < std::size(g_aszCardValueNames); ++i) {
        card.values[i] =
            std::u16string(reg.GetString(HKEY_CURRENT_USER, strCardKey, g_aszCardValueNames[i]).View());
    }
    return card;
}

void WriteCardValues(const CString& strCardKey, const CardValues& card) {
    CRegistry reg;
    for (std::size_t i = 0; i < std::size(g_aszCardValueNames); ++i) {
        reg.SetString(HKEY_CURRENT_USER, strCardKey, g_aszCardValueNames[i], CString(card.values[i]));
    }
}

LONG StoreCard(HKEY hCardRoot, const CString& strName, const CardValues& card, bool replace) {
    if (replace) {
        const LONG result = RegDeleteKeyW(hCardRoot, strName);
        // A key that was not there is no failure, as there was nothing to replace; another error
        // ends the call before a value is written.
        if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
            return result;
        }
    }
    HKEY hKey = nullptr;
    LONG result = RegCreateKeyExW(hCardRoot, strName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &hKey, nullptr);
    if (result != ERROR_SUCCESS) {
        return result;
    }
    BYTE abData[REG_STRING_BYTES];
    // The first failure stops the loop and is returned, but the values set before it stay in the
    // key; undoing them is left to the caller.
    for (std::size_t i = 0; i < std::size(g_aszCardValueNames) && result == ERROR_SUCCESS; ++i) {
        ComposeStoredString(CString(card.values[i]), abData);
        result = RegSetValueExW(hKey, g_aszCardValueNames[i], 0, REG_SZ, abData, REG_STRING_BYTES);
    }
    RegCloseKey(hKey);
    return result;
}

bool CardHolds(const CString& strCardKey, const CardValues& card) {
    // Asked first, as ReadCardValues has no way to report that the key is missing.
    if (!KeyExists(strCardKey)) {
        return false;
    }
    const CardValues stored = ReadCardValues(strCardKey);
    const auto maxChars = static_cast<std::size_t>(REG_STRING_MAX_CHARS);
    for (std::size_t i = 0; i < card.values.size(); ++i) {
        const std::u16string& wanted = card.values[i];
        const std::u16string& found = stored.values[i];
        // A cut keeps 511 units, or 510 where the 511th would split a pair.
        const bool cut = wanted.size() > maxChars && found.size() + 1 >= maxChars &&
                         found.size() <= maxChars && wanted.compare(0, found.size(), found) == 0;
        // A wanted text of 600 units passes when its first 511 or 510 are stored, but not with
        // 509; a text of up to 511 units has to match whole.
        if (found != wanted && !cut) {
            return false;
        }
    }
    return true;
}

std::vector<CString> SortedCardNames() {
    CRegistry reg;
    std::vector<CString> names;
    const DWORD cCards = reg.CountSubKeys(HKEY_CURRENT_USER, CARD_ROOT);
    for (DWORD i = 0; i < cCards; ++i) {
        const CString strName = reg.EnumSubKey(HKEY_CURRENT_USER, CARD_ROOT, i);
        if (!strName.IsEmpty()) {
            names.push_back(strName);
        }
    }
    // In the order of the picker's sorted combo box.
    std::vector<std::u16string_view> views;
    views.reserve(names.size());
    for (const CString& strName : names) {
        views.push_back(strName.View());
    }
    std::vector<CString> sorted;
    sorted.reserve(names.size());
    // ListedOrder gives positions, which fit names because views was filled in the same order. The
    // views point into the strings of names, so names must not change before this loop ends.
    for (std::size_t index : vnr::ItemCollator::ForUser().ListedOrder(views)) {
        sorted.push_back(names[index]);
    }
    return sorted;
}

std::optional<CString> FindCardKey(const CString& strName) {
    CString strExistingKey;
    if (CheckCardName(strName, strExistingKey) == CARDNAME_EXISTS) {
        return strExistingKey;
    }
    return std::nullopt;
}

bool CardRootExists() {
    return KeyExists(CARD_ROOT);
}

}  // namespace vnr::cardtool
