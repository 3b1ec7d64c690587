// The registry file's layout, in SQL: its tables and indexes, the mark
// that tells the file for ours, the versions this build reads, and the
// statements that bring a file of the first version up to date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/base/WinTypes.h"

namespace vnr::registry::schema {

// "VNRG": marks the file as ours for anyone who looks at its header.
inline constexpr std::uint32_t kApplicationId = 0x564E5247;
// Version 2 keeps each value's trailing zero bytes out of the file: `data`
// holds its bytes up to the last one that is not zero, `size` its whole
// length. A card's texts are written as buffers of 1024 bytes, nearly all
// zeros, so a card took eight pages where it now takes one. Its table has a
// name of its own (vals2), so that a program of an older build that still
// has the file open fails its next statement instead of writing rows of the
// old layout into it. A file of version 1 is read as it is and brought up to
// date by the first write.
inline constexpr std::uint32_t kVersion = 2;
inline constexpr std::uint32_t kVersion1 = 1;

inline constexpr const char* kKeysTable =
    "CREATE TABLE keys (id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER REFERENCES keys (id), "
    "name TEXT NOT NULL, folded TEXT NOT NULL, written INTEGER NOT NULL, UNIQUE (parent, folded))";
inline constexpr const char* kValuesTable =
    "CREATE TABLE vals2 (id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL REFERENCES keys (id), "
    "name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, "
    "size INTEGER NOT NULL, UNIQUE (key, folded))";
inline constexpr const char* kValuesTableOfVersion1 =
    "CREATE TABLE vals (id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL REFERENCES keys (id), "
    "name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, "
    "UNIQUE (key, folded))";

// A key is loaded by its sub-keys and values in creation order, which these
// indexes hold with every column the load reads: the load walks one index
// instead of finding each row in its table.
inline constexpr const char* kLoadIndexes =
    "CREATE INDEX keys_in_order ON keys (parent, id, name, folded); "
    "CREATE INDEX vals_in_order ON vals2 (key, id, name, folded, type, size, data)";

// The two roots every registry holds from the start.
inline constexpr const char* kRoots =
    "INSERT INTO keys (id, parent, name, folded, written) VALUES "
    "(1, NULL, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER', 0), "
    "(2, NULL, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE', 0)";

// Rows with names or data that the registry calls could never have stored.
// length() counts characters, not units, which only lets a few long names
// through to the check made, in full, as keys are read.
inline constexpr const char* kBrokenRules =
    "SELECT (SELECT count(*) FROM keys WHERE parent IS NOT NULL AND (name = '' OR instr(name, '\\') > 0 OR "
    "length(name) > 259)) + (SELECT count(*) FROM vals2 WHERE length(name) > 16383 OR size > 1048576 OR "
    "size < length(data))";
inline constexpr const char* kBrokenRulesOfVersion1 =
    "SELECT (SELECT count(*) FROM keys WHERE parent IS NOT NULL AND (name = '' OR instr(name, '\\') > 0 OR "
    "length(name) > 259)) + (SELECT count(*) FROM vals WHERE length(name) > 16383 OR length(data) > 1048576)";

// Bringing a file of version 1 up to date, inside the write transaction of
// its first write: the rows are copied with their ids into the new table,
// the counter of ids goes with them, and the old table goes.
inline constexpr const char* kValuesOfVersion1 = "SELECT id, key, name, folded, type, data FROM vals";
inline constexpr const char* kCopyValue =
    "INSERT INTO vals2 (id, key, name, folded, type, data, size) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
inline constexpr const char* kDropValuesOfVersion1 =
    "DELETE FROM sqlite_sequence WHERE name = 'vals2'; "
    "UPDATE sqlite_sequence SET name = 'vals2' WHERE name = 'vals'; "
    "DROP TABLE vals; PRAGMA user_version = 2";

// The ids of a key and of every key below it, and deleting them.
inline constexpr const char* kSubTree =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = "
    "tree.id) SELECT id FROM tree";
inline constexpr const char* kDeleteTreeValues =
    "DELETE FROM vals2 WHERE key IN (WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id "
    "FROM keys JOIN tree ON keys.parent = tree.id) SELECT id FROM tree)";
inline constexpr const char* kDeleteTreeKeys =
    "DELETE FROM keys WHERE id IN (WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys "
    "JOIN tree ON keys.parent = tree.id) SELECT id FROM tree)";

// How many of a value's bytes the file holds: up to the last that is not zero.
inline std::size_t StoredSize(std::span<const BYTE> data) {
    std::size_t size = data.size();
    while (size > 0 && data[size - 1] == 0) {
        --size;
    }
    return size;
}

}  // namespace vnr::registry::schema
