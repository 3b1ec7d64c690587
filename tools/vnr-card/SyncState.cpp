/*
 * Converts the sync state to records and back through the shared record format. Card names and
 * UIDs are UTF-16 in memory and UTF-8 in the file; the other texts are stored as they are. Loading
 * refuses the file at the first record it does not know, and saving compares the composed text
 * with the file before replacing it.
 */
#include "tools/vnr-card/SyncState.h"

#include "platform/base/Utf.h"
#include "platform/base/WholeFile.h"
#include "tools/vnr-card/SyncRecords.h"

namespace vnr::cardtool {

namespace {

constexpr const char* kHeader = "velnora-sync-state";
constexpr const char* kVersion = "1";

}  // namespace

bool LoadSyncState(const std::filesystem::path& file, SyncState& state, std::string& problem) {
    state = SyncState();
    const std::string damaged = file.string() +
                                ": the sync state is damaged; remove it to sync afresh (cards are "
                                "then matched by name, and none is deleted)";
    std::vector<SyncRecord> records;
    if (!LoadSyncRecords(file, kHeader, kVersion, damaged, records, problem)) {
        return false;
    }
    // The records may come in another order than SaveSyncState writes them; the number of fields
    // is tested before any is read. A card has six: the word "card" and the five values, in the
    // order of SyncedCard's members.
    for (const SyncRecord& record : records) {
        if (record.size() == 2 && record[0] == "book") {
            state.book = record[1];
        } else if (record.size() == 2 && record[0] == "token") {
            state.syncToken = record[1];
        } else if (record.size() == 2 && record[0] == "listing") {
            state.propfind = record[1] == "propfind";
        } else if (record.size() == 6 && record[0] == "card" && vnr::IsValidUtf8(record[1]) &&
                   vnr::IsValidUtf8(record[4])) {
            state.cards.push_back(
                {vnr::Utf8ToUtf16(record[1]), record[2], record[3], vnr::Utf8ToUtf16(record[4]), record[5]});
        } else {
            problem = damaged;
            return false;
        }
    }
    return true;
}

bool SaveSyncState(const std::filesystem::path& file, const SyncState& state, std::string& problem) {
    std::vector<SyncRecord> records;
    records.push_back({kHeader, kVersion});
    // Written even when empty: the record then still has two fields, as loading requires.
    records.push_back({"book", state.book});
    records.push_back({"token", state.syncToken});
    records.push_back({"listing", state.propfind ? "propfind" : "sync-collection"});
    for (const SyncedCard& card : state.cards) {
        records.push_back({"card", vnr::Utf16ToUtf8(card.name), card.href, card.etag,
                           vnr::Utf16ToUtf8(card.uid), card.hash});
    }
    const std::string text = ComposeSyncRecords(records);
    std::string present;
    std::string ignored;
    std::error_code error;
    // If the present file cannot be read, its problem is dropped and the file is replaced.
    if (std::filesystem::exists(file, error) && vnr::ReadWholeFile(file.string(), present, ignored) &&
        present == text) {
        return true;
    }
    return ReplaceFile(file, text, problem);
}

}  // namespace vnr::cardtool
