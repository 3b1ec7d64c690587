// One two-way sync of a device's named cards with one CardDAV address book.
//
// The server is asked and written first; the device's cards change after
// that, in one registry transaction; the caller then saves the new state in
// one step. A sync ended at any point leaves the old state, from which the
// next one completes: a card found on both sides with the same name and the
// same values is taken as synced, never copied twice, and nothing is deleted
// on either side for being absent from the other unless the state says it
// was synced before.
#pragma once

#include <string>
#include <vector>

#include "tools/carddav/CardDavClient.h"
#include "tools/vnr-card/CardValues.h"
#include "tools/vnr-card/SyncState.h"

namespace vnr::cardtool {

enum class Prefer { None, Server, Device };

struct SyncOptions {
    Prefer prefer = Prefer::None;
    bool dryRun = false;  // ask the server, change nothing anywhere
};

struct SyncCounts {
    int up = 0;
    int down = 0;
    int deletedHere = 0;
    int deletedThere = 0;
    int conflicts = 0;  // kept side by side, not settled by a preference
};

struct SyncResult {
    bool ok = false;
    std::string problem;
    std::vector<std::string> lines;  // one a card changed, in UTF-8
    SyncCounts counts;
    SyncState state;  // to be saved when ok
};

SyncResult SyncCards(carddav::CardDavClient& client, const carddav::Url& book, const SyncState& previous,
                     const SyncOptions& options);

// "3 up, 1 down, 1 deleted here, 0 deleted there, 0 conflicts"
std::string SyncSummary(const SyncCounts& counts);

// The hash of the values that the state keeps to tell a change on the device.
std::string CardValuesHash(const CardValues& card);

}  // namespace vnr::cardtool
