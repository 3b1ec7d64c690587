// What the last sync left agreed between the device and the address book:
// per card the device's card name, the href and ETag on the server, the UID
// and a hash of the values synced; the book's address and sync token.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vnr::cardtool {

struct SyncedCard {
    std::u16string name;
    std::string href;
    std::string etag;
    std::u16string uid;
    std::string hash;
};

struct SyncState {
    std::string book;       // the address book these entries belong to
    std::string syncToken;  // empty: list the book whole
    bool propfind = false;  // the server offers no sync-collection
    std::vector<SyncedCard> cards;
};

// A missing file is an empty state; a damaged one is refused. A state that
// is already the file's is not written again.
bool LoadSyncState(const std::filesystem::path& file, SyncState& state, std::string& problem);
bool SaveSyncState(const std::filesystem::path& file, const SyncState& state, std::string& problem);

}  // namespace vnr::cardtool
