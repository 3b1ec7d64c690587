/*
 * Creates, checks, blanks and deletes cards, each a registry key directly below CARD_ROOT, with
 * CRegistry doing the reads and writes of names and values. CreateCard runs CheckCardName first,
 * and only an accepted name goes on to make the root, then the key, then its blank values. Nothing
 * is cached between calls, so each check sees the registry as it is at that moment. Registry
 * failures are not reported: CARDNAME_OK says the name was accepted, not that the writes
 * succeeded.
 */
#include "store/CardStore.h"

#include "platform/base/NameRule.h"
#include "platform/registry/Registry.h"
#include "store/CRegistry.h"

const LPCWSTR g_aszCardValueNames[24] = {
    u"Title",   u"FName",      u"MName",     u"LName",        u"Suffix",         u"Position",
    u"Company", u"Department", u"Telephone", u"TelephoneExt", u"Mobile",         u"Email",
    u"Fax",     u"FaxExt",     u"Pager",     u"Website",      u"StreetAddr1",    u"StreetAddr2",
    u"City",    u"State",      u"Zip",       u"Country",      u"Certifications", u"Slogans",
};

const LPCWSTR g_aszBlankCardValues[23] = {
    u"Title",        u"FName",  u"MName", u"LName", u"Suffix",  u"Position",       u"Company", u"Telephone",
    u"TelephoneExt", u"Mobile", u"Email", u"Fax",   u"FaxExt",  u"Pager",          u"Website", u"StreetAddr1",
    u"StreetAddr2",  u"City",   u"State", u"Zip",   u"Country", u"Certifications", u"Slogans",
};

namespace {

// An empty name gives the root path with a trailing backslash, a form IsDefaultCardKey relies on.
CString CardKeyOf(const CString& strName) {
    return CString(CARD_ROOT) + u"\\" + strName;
}

}  // namespace

BOOL IsCardName(const CString& strName) {
    if (strName.IsEmpty() || strName.GetLength() > CARD_NAME_MAX_CHARS || strName.Find(u'\\') >= 0 ||
        vnr::FaultOfName(strName.View()) != vnr::NameFault::None) {
        return FALSE;
    }
    for (int i = 0; i < strName.GetLength(); i++) {
        if (strName.GetAt(i) < 0x20 || strName.GetAt(i) == 0x7F) {
            return FALSE;
        }
    }
    return TRUE;
}

// The order of the tests decides which refusal is reported: a name of 300 characters with a
// backslash in it gives CARDNAME_BACKSLASH, not CARDNAME_TOO_LONG. strExistingKey is set only for
// CARDNAME_EXISTS.
CardNameResult CheckCardName(const CString& strName, CString& strExistingKey) {
    const vnr::NameFault fault = vnr::FaultOfName(strName.View());
    if (strName.IsEmpty() || fault == vnr::NameFault::BlanksOnly) {
        return CARDNAME_EMPTY;
    }
    if (strName.Find(u'\\') >= 0) {
        return CARDNAME_BACKSLASH;
    }
    if (fault == vnr::NameFault::LineBreak) {
        return CARDNAME_LINE_BREAK;
    }
    if (strName.GetLength() > CARD_NAME_MAX_CHARS) {
        return CARDNAME_TOO_LONG;
    }
    CRegistry reg;
    const DWORD cCards = reg.CountSubKeys(HKEY_CURRENT_USER, CARD_ROOT);
    for (DWORD i = 0; i < cCards; i++) {
        const CString strCard = reg.EnumSubKey(HKEY_CURRENT_USER, CARD_ROOT, i);
        // EnumSubKey gives empty text when an index can no longer be read, for instance after
        // another program removed a key, so such entries are skipped.
        if (!strCard.IsEmpty() && strCard.CompareNoCase(strName) == 0) {
            strExistingKey = CardKeyOf(strCard);
            return CARDNAME_EXISTS;
        }
    }
    return CARDNAME_OK;
}

CardNameResult CreateCard(const CString& strName, CString& strCardKey) {
    CString strExistingKey;
    const CardNameResult result = CheckCardName(strName, strExistingKey);
    if (result == CARDNAME_EXISTS) {
        strCardKey = strExistingKey;
        return result;
    }
    if (result != CARDNAME_OK) {
        return result;
    }
    // The root may have gone since start-up (another program shares the
    // registry); without it the card would silently not be stored.
    EnsureCardRoot();
    CRegistry reg;
    // RecreateKey deletes a key of this name before making it, which is why an existing card has
    // to return earlier. The key must exist before the blank values are written, since SetString
    // does nothing when it cannot open the key.
    reg.RecreateKey(HKEY_CURRENT_USER, CARD_ROOT, strName);
    strCardKey = CardKeyOf(strName);
    WriteBlankCardValues(strCardKey);
    return CARDNAME_OK;
}

BOOL IsDefaultCardKey(const CString& strCardKey) {
    return strCardKey.CompareNoCase(CARD_ROOT) == 0 || strCardKey.CompareNoCase(CardKeyOf(CString())) == 0;
}

void WriteBlankCardValues(const CString& strCardKey) {
    CRegistry reg;
    for (LPCWSTR pszName : g_aszBlankCardValues) {
        reg.SetString(HKEY_CURRENT_USER, strCardKey, pszName, CString());
    }
}

void DeleteCard(const CString& strCardKey) {
    if (IsDefaultCardKey(strCardKey)) {
        WriteBlankCardValues(CARD_ROOT);
        return;
    }
    // Takes what follows the last backslash: "Software\VNR\Ann" has it at index 12, so Mid(13)
    // gives "Ann".
    const CString strName = strCardKey.Mid(strCardKey.ReverseFind(u'\\') + 1);
    // An empty name would name the card root itself, with every card in it.
    if (strName.IsEmpty()) {
        return;
    }
    CRegistry reg;
    reg.DeleteKey(HKEY_CURRENT_USER, CARD_ROOT, strName);
}

void EnsureCardRoot() {
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, CARD_ROOT, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &hKey, nullptr) == ERROR_SUCCESS) {
        RegCloseKey(hKey);
    }
}
