#include "tools/vnr-card/SyncProfile.h"

#include <utility>
#include <vector>

#include "platform/base/WholeFile.h"
#include "tools/vnr-card/SyncRecords.h"

namespace vnr::cardtool {

namespace {

constexpr const char* kHeader = "velnora-sync-profile";
constexpr const char* kVersion = "1";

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
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return true;
    }
    std::string text;
    if (!vnr::ReadWholeFile(file.string(), text, problem)) {
        return false;
    }
    std::vector<SyncRecord> records;
    const std::string damaged =
        file.string() + ": the sync profile is damaged; remove it and give the server again";
    if (!ParseSyncRecords(text, records) || records.empty() || records[0].size() != 2 ||
        records[0][0] != kHeader || records[0][1] != kVersion) {
        problem = damaged;
        return false;
    }
    for (std::size_t i = 1; i < records.size(); ++i) {
        const SyncRecord& record = records[i];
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
        if (!known) {
            problem = damaged;
            return false;
        }
    }
    return true;
}

bool SaveSyncProfile(const std::filesystem::path& file, const SyncProfile& profile, std::string& problem) {
    std::vector<SyncRecord> records;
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
