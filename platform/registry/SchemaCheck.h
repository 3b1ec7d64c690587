// Checking that an open file holds a registry of a version this build reads
// (its version, its tables and roots, its pages and rows), and bringing a
// file of an older version up to date. Each runs inside a transaction the
// caller has begun, and none writes unless it is the upgrade.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace vnr::registry {

// The version asked of SQLite: an upgrade still in the log is not in the file's header yet.
bool ReadVersion(sqlite3* db, std::uint32_t& version, std::string& problem);
bool CheckSchema(sqlite3* db, std::uint32_t version, std::string& problem);
// Reads every page, and every row's name and size against the registry's rules.
bool CheckPages(sqlite3* db, std::uint32_t version, std::string& problem);
// The names of the keys alone, which a file with page checksums is checked
// for at open (a value breaking the rules is found as its key is read).
bool CheckKeyNames(sqlite3* db, std::string& problem);
// How many times this process has checked a whole file at open.
void CountPageCheck();
std::uint64_t PageChecksMade();
// Inside the write transaction begun: brings a file still of an older
// version (another program may have upgraded it since it was opened) up to
// this one; found is the version it had.
bool UpgradeSchema(sqlite3* db, std::uint32_t& found, std::string& failure);

}  // namespace vnr::registry
