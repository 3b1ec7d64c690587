// Page checksums, kept by a small SQLite VFS of our own that every
// connection of this process goes through.
//
// A registry file keeps 8 reserved bytes at the end of each page (header
// byte 20). Every page written to the file gets the checksum of the rest of
// the page there, and every page read from the file is checked against it:
// a page that fails is a read error (SQLITE_IOERR_DATA), so damage anywhere
// in a page is found when the page is read, before anything can be written
// on top of it. Files without reserved bytes (those of older builds, other
// databases) pass through untouched. Pages in the log (registry.db-wal) are
// guarded by the log's own checksums: when SQLite recovers the log (the first
// connection after the last one closed, or after a kill), the whole log is
// looked at first, and a log whose frames were damaged, rather than left
// unfinished by a writer that died, is refused instead of being cut short
// where the damage lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct sqlite3;

namespace vnr::registry {

inline constexpr int kChecksumBytes = 8;

// Makes the shim SQLite's default VFS; done once, before the first connection.
bool InstallPageChecksums();

// The checksum of a page's bytes before its reserved ones.
std::uint64_t PageChecksum(const unsigned char* page, std::size_t pageSize);
bool PageChecksumHolds(const unsigned char* page, std::size_t pageSize);

// What the last failed check of this thread found, for the message.
std::string LastChecksumFailure();

// Reads every page of the open database's file through the shim; false,
// with problem set, at the first page that fails its check.
bool CheckEveryPage(sqlite3* db, std::string& problem);

}  // namespace vnr::registry
