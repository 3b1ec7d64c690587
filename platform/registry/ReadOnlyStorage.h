// A registry that this process may read but not write where it lies: on a
// file system mounted read-only, in a folder it cannot write (SQLite makes
// the log and its index beside the file), or in a file it cannot write. Such
// a registry is opened read-only, so that it can be listed, shown and
// exported, and every write is refused with one line that says so.
#pragma once

#include <filesystem>
#include <string>

namespace vnr::registry {

// Empty when the registry at file can be written here; else why not, as the
// system says it ("Read-only file system", "Permission denied").
std::string WhyReadOnly(const std::filesystem::path& file);

// What every write to such a registry is refused with.
std::string ReadOnlyLine(const std::filesystem::path& file, const std::string& why);
std::string ReadOnlyProblem(const std::string& why);

// How SQLite opens a registry on such storage: read-only, through the index
// of its log when one lies beside it (none can be made here); without one,
// and with no write waiting in the log, as a file that nothing changes while
// it is open, which on storage this process cannot write is what it sees.
struct SqliteOpening {
    std::string name;  // a file name, or a URI (flags then hold SQLITE_OPEN_URI)
    int flags;
};
SqliteOpening ReadOnlyOpening(const std::filesystem::path& file, bool logPending);
// The second way alone, for an index found there that SQLite cannot use.
SqliteOpening UnchangingOpening(const std::filesystem::path& file);

}  // namespace vnr::registry
