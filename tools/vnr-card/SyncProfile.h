// The settings of a device's sync, kept in <device>/sync/profile so that a
// plain "vnr-card sync" repeats the last one. Never the password.
#pragma once

#include <filesystem>
#include <string>

namespace vnr::cardtool {

struct SyncProfile {
    std::string server;           // the address given
    std::string bookName;         // --book, empty for the first book
    std::string book;             // the address book found from them
    std::string user;             // empty: no authentication
    std::string passwordCommand;  // empty: the Secret Service, else a prompt
    std::string caFile;
    bool allowHttp = false;
    std::string auth;  // "basic" or "digest" once a server took one

    bool operator==(const SyncProfile&) const = default;
};

// A missing file is an empty profile; a damaged one is refused.
bool LoadSyncProfile(const std::filesystem::path& file, SyncProfile& profile, std::string& problem);
bool SaveSyncProfile(const std::filesystem::path& file, const SyncProfile& profile, std::string& problem);

}  // namespace vnr::cardtool
