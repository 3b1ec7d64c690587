// A card in a fresh device registry, for the beamer's tests.
#pragma once

#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/CString.h"
#include "platform/registry/Registry.h"
#include "store/CRegistry.h"

namespace beamtest {

// The 24 value names of a card.
inline const std::vector<const char16_t*>& ValueNames() {
    static const std::vector<const char16_t*> names = {
        u"Title",   u"FName",      u"MName",     u"LName",        u"Suffix",         u"Position",
        u"Company", u"Department", u"Telephone", u"TelephoneExt", u"Mobile",         u"Email",
        u"Fax",     u"FaxExt",     u"Pager",     u"Website",      u"StreetAddr1",    u"StreetAddr2",
        u"City",    u"State",      u"Zip",       u"Country",      u"Certifications", u"Slogans"};
    return names;
}

// Makes the key and writes the values (name, text) into it.
inline void WriteCard(const CString& strCardKey,
                      const std::vector<std::pair<const char16_t*, CString>>& values) {
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, strCardKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &hKey, nullptr) == ERROR_SUCCESS) {
        RegCloseKey(hKey);
    }
    CRegistry reg;
    for (const auto& [name, text] : values) {
        reg.SetString(HKEY_CURRENT_USER, strCardKey, name, text);
    }
}

// Runs work on a thread of its own, whose COM state starts uninitialised,
// as the program's one thread does.
template <class Work>
void OnFreshThread(Work work) {
    std::thread thread(work);
    thread.join();
}

}  // namespace beamtest
