/*
 * Runs one sync from start to end: the stored settings are merged with the command line, the
 * address is checked, the folder locked, the state loaded, the password obtained, the book found
 * and the cards synced. A failure up to the saving of the state ends the run there. The profile is
 * written once a book is known, and again if it differs after the sync; the state is written only
 * after a sync that succeeded. A dry run takes the same path without the folder, the lock and the
 * saves.
 */
#include "tools/vnr-card/SyncCommand.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "platform/base/TerminalText.h"
#include "platform/registry/Registry.h"
#include "tools/carddav/CardDavClient.h"
#include "tools/carddav/HttpClient.h"
#include "tools/vnr-card/PasswordSource.h"
#include "tools/vnr-card/SyncProfile.h"
#include "tools/vnr-card/SyncRecords.h"
#include "tools/vnr-card/SyncState.h"

namespace vnr::cardtool {

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kConflicts = 3;

int Failed(const std::string& problem) {
    std::cerr << "vnr-card: " << vnr::ForStream(stderr, problem) << "\n";
    return kFailed;
}

// Any other word, the empty string of a new profile included, gives Unknown, which AuthName turns
// back into an empty string.
carddav::AuthScheme AuthOf(const std::string& name) {
    if (name == "basic") {
        return carddav::AuthScheme::Basic;
    }
    if (name == "digest") {
        return carddav::AuthScheme::Digest;
    }
    return carddav::AuthScheme::Unknown;
}

std::string AuthName(carddav::AuthScheme scheme) {
    switch (scheme) {
        case carddav::AuthScheme::Basic:
            return "basic";
        case carddav::AuthScheme::Digest:
            return "digest";
        case carddav::AuthScheme::Unknown:
            break;
    }
    return std::string();
}

// One sync of a device at a time: a second one waits for the first.
class SyncLock {
public:
    bool Take(const std::filesystem::path& file, std::string& problem) {
        // O_CLOEXEC matters to the lock: flock belongs to the open file, so a child process that
        // inherited the descriptor would hold the lock on after this one closes it.
        m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0) {
            problem = file.string() + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    ~SyncLock() {
        // Closing the descriptor releases the lock; the file stays for the next run to lock.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

private:
    int m_fd = -1;
};

// The command line over the profile; a new server or book is found afresh.
void MergeArguments(const SyncArguments& arguments, SyncProfile& profile) {
    // The found book and the login scheme were learnt from the old server, so both go. Below, a
    // new book name drops only the found book and a new user only the scheme. A value equal to the
    // stored one drops nothing.
    if (arguments.server && *arguments.server != profile.server) {
        profile.server = *arguments.server;
        profile.book.clear();
        profile.auth.clear();
    }
    if (arguments.bookName && *arguments.bookName != profile.bookName) {
        profile.bookName = *arguments.bookName;
        profile.book.clear();
    }
    if (arguments.user && *arguments.user != profile.user) {
        profile.user = *arguments.user;
        profile.auth.clear();
    }
    if (arguments.passwordCommand) {
        profile.passwordCommand = *arguments.passwordCommand;
    }
    if (arguments.caFile) {
        // A relative path would name another file when a later sync starts in another working
        // directory.
        profile.caFile = std::filesystem::absolute(*arguments.caFile).string();
    }
    // The argument can only switch this on; without it the stored value stays.
    if (arguments.allowHttp) {
        profile.allowHttp = true;
    }
}

}  // namespace

int RunSyncCommand(const SyncArguments& arguments, std::string& usageProblem) {
    const std::filesystem::path folder = vnr::registry::CurrentFolder() / "sync";
    std::string problem;
    SyncProfile profile;
    if (!LoadSyncProfile(folder / "profile", profile, problem)) {
        return Failed(problem);
    }
    // Kept from before the merge, to tell below whether the profile needs writing.
    SyncProfile saved = profile;
    MergeArguments(arguments, profile);
    if (profile.server.empty()) {
        usageProblem = "no server: give --server URL once; it is kept for the next syncs";
        return kUsage;
    }
    const std::optional<carddav::Url> server = carddav::ParseUrl(profile.server);
    if (!server) {
        usageProblem =
            profile.server + ": not an http or https address (and no user name or password belongs in it)";
        return kUsage;
    }
    // Checked before the folder is made, the password obtained or the server asked for a book.
    if (const std::string refused = carddav::RefusedAddress(*server, profile.allowHttp); !refused.empty()) {
        return Failed(refused);
    }
    if (!arguments.options.dryRun && !MakeSyncFolder(folder, problem)) {
        return Failed(problem);
    }
    SyncLock lock;
    if (!arguments.options.dryRun && !lock.Take(folder / "lock", problem)) {
        return Failed(problem);
    }
    SyncState state;
    // A run that waited for the lock reads the state here, after the other run has saved its own.
    if (!LoadSyncState(folder / "state", state, problem)) {
        return Failed(problem);
    }

    carddav::HttpSettings settings;
    settings.caFile = profile.caFile;
    settings.allowHttp = profile.allowHttp;
    settings.user = profile.user;
    settings.auth = AuthOf(profile.auth);
    settings.server = *server;
    if (!profile.user.empty() && !ObtainPassword({profile.passwordCommand, profile.server, profile.user},
                                                 settings.password, problem)) {
        return Failed(problem);
    }
    carddav::HttpClient http(std::move(settings));
    carddav::CardDavClient client(http);

    std::optional<carddav::Url> book;
    if (!profile.book.empty()) {
        book = carddav::ParseUrl(profile.book);
    }
    // Reached with no stored book, with one MergeArguments cleared, or with one that does not
    // parse.
    if (!book) {
        carddav::Url found;
        if (!client.Discover(*server, profile.bookName, found, problem)) {
            return Failed("sync failed: " + problem);
        }
        book = found;
        profile.book = found.Text();
    }
    profile.auth = AuthName(http.Auth());
    // Settings that reached a book are kept, even when the sync ends early,
    // so that a plain "vnr-card sync" completes it.
    if (!arguments.options.dryRun && profile != saved) {
        if (!SaveSyncProfile(folder / "profile", profile, problem)) {
            return Failed(problem);
        }
        saved = profile;
    }

    SyncResult result = SyncCards(client, *book, state, arguments.options);
    if (!result.ok) {
        return Failed("sync failed: " + result.problem +
                      "\nvnr-card: the cards on this device are unchanged; the next sync completes this one");
    }
    if (!arguments.options.dryRun) {
        // Saved before the lines are printed, so that a closed or full output cannot lose the
        // state.
        if (!SaveSyncState(folder / "state", result.state, problem)) {
            return Failed(problem + "\nvnr-card: the next sync completes this one");
        }
        // The sync went through the same HTTP client, so the scheme is read once more.
        profile.auth = AuthName(http.Auth());
        if (profile != saved) {
            SaveSyncProfile(folder / "profile", profile, problem);
        }
    }
    for (const std::string& line : result.lines) {
        std::cout << vnr::ForStream(stdout, line) << '\n';
    }
    std::cout << SyncSummary(result.counts)
              << (arguments.options.dryRun ? " (dry run: nothing was changed)" : "") << '\n';
    // Buffered output may fail only when it is flushed, so the stream is tested after this.
    std::cout.flush();
    if (!std::cout) {
        return Failed("cannot write to standard output");
    }
    return result.counts.conflicts > 0 ? kConflicts : kDone;
}

}  // namespace vnr::cardtool
