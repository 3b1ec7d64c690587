/*
 * Turns a SyncProfile into tab-separated records and back. Both directions walk the same table of
 * names and members, so a text setting added there is loaded and saved alike. Empty settings are
 * left out of the file and come back as the defaults that loading starts from.
 */
#include "tools/vnr-card/SyncProfile.h"

#include <utility>
#include <vector>

#include "tools/vnr-card/SyncRecords.h"

namespace vnr::cardtool {

namespace {

constexpr const char* kHeader = "velnora-sync-profile";
constexpr const char* kVersion = "1";

// Pairs the name in the file with a pointer to the member, used as profile.*field. Renaming an
// entry makes profiles already written under the old name count as damaged.
std::vector<std::pair<const char*, std::string SyncProfile::*>> TextFields() {
    return {{"server", &SyncProfile::server},
            {"book-name", &SyncProfile::bookName},
            {"book", &SyncProfile::book},
            {"user", &SyncProfile::user},
            {"password-command", &SyncProfile::passwordCommand},
            {"ca", &SyncProfile::caFile},
            {"auth", &SyncProfile::auth}};
}

}  // namespace

bool LoadSyncProfile(const std::filesystem::path& file, SyncProfile& profile, std::string& problem) {
    profile = SyncProfile();
    const std::string damaged =
        file.string() + ": the sync profile is damaged; remove it and give the server again";
    std::vector<SyncRecord> records;
    if (!LoadSyncRecords(file, kHeader, kVersion, damaged, records, problem)) {
        return false;
    }
    for (const SyncRecord& record : records) {
        bool known = false;
        if (record.size() == 2) {
            for (const auto& [name, field] : TextFields()) {
                if (record[0] == name) {
                    profile.*field = record[1];
                    known = true;
                }
            }
            if (record[0] == "allow-http") {
                profile.allowHttp = record[1] == "yes";
                known = true;
            }
        }
        // An unknown name or a record without exactly two fields refuses the whole file; profile
        // may be partly filled by then.
        if (!known) {
            problem = damaged;
            return false;
        }
    }
    return true;
}

bool SaveSyncProfile(const std::filesystem::path& file, const SyncProfile& profile, std::string& problem) {
    std::vector<SyncRecord> records;
    // The header has to come first: LoadSyncRecords checks the first record and removes it.
    records.push_back({kHeader, kVersion});
    for (const auto& [name, field] : TextFields()) {
        if (!(profile.*field).empty()) {
            records.push_back({name, profile.*field});
        }
    }
    if (profile.allowHttp) {
        records.push_back({"allow-http", "yes"});
    }
    return ReplaceFile(file, ComposeSyncRecords(records), problem);
}

}  // namespace vnr::cardtool
