// vnr-card sync: the profile and the password gathered, the address book
// found, one sync run and its lines printed.
#pragma once

#include <optional>
#include <string>

#include "tools/vnr-card/CardSync.h"

namespace vnr::cardtool {

// What the command line gave; unset options come from the profile.
struct SyncArguments {
    std::optional<std::string> server;
    std::optional<std::string> bookName;
    std::optional<std::string> user;
    std::optional<std::string> passwordCommand;
    std::optional<std::string> caFile;
    bool allowHttp = false;
    SyncOptions options;
};

// The exit status: 0 done, 1 failed, 2 usage (with the problem in
// usageProblem, for the caller to print with the usage line), 3 done with
// conflicts kept.
int RunSyncCommand(const SyncArguments& arguments, std::string& usageProblem);

}  // namespace vnr::cardtool
