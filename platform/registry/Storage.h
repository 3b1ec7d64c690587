// What the registry's storage code shares: the files kept beside a
// database, how long a call waits for a lock another program holds, and the
// end of a line that says why a system call failed.
#pragma once

#include <array>
#include <cstring>
#include <string>

namespace vnr::registry {

// Another writer holds the lock for a moment; longer than this is a failure.
constexpr int kBusyTimeoutMs = 10000;

// SQLite's files beside a database: its log and the log's index (WAL mode),
// and the rollback journal (while a database is being made).
constexpr std::array<const char*, 3> kSqliteFileSuffixes = {"-wal", "-shm", "-journal"};
// A database with those files: what a copy or a database made half-way leaves.
constexpr std::array<const char*, 4> kDatabaseFileSuffixes = {"", "-journal", "-wal", "-shm"};
// The files of a registry in use: the database, its log and index, and the change counter.
constexpr std::array<const char*, 4> kRegistryFileSuffixes = {"", "-wal", "-shm", "-changes"};
// Those and the stamp of the last page check, which opening may write; the
// stamp need not be writable, since without it the file is only checked again.
constexpr std::array<const char*, 5> kMadeRegistryFileSuffixes = {"", "-wal", "-shm", "-changes", "-checked"};

// " (why)" for a system error number.
inline std::string Reason(int error) {
    return std::string(" (") + std::strerror(error) + ")";
}

}  // namespace vnr::registry
