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
// Version 3 keeps names as UTF-8 text in a file made in UTF-8 (one made
// in UTF-16 by an older build keeps them as blobs of their UTF-16 units:
// see StoredName.h), and each value once, in a table clustered by its key
// and its id (vals3), with no index beside it: a key's values lie together
// in the order they were made, and a new one takes the next id of its key.
// A value's folded name is not stored: a key's values are looked up among
// its own rows, and a key holds few.
// Version 2 kept each value's trailing zero bytes out of the file, as
// version 3 does: `data` holds its bytes up to the last one that is not
// zero, `size` its whole length. A card's texts are written as buffers of
// 1024 bytes, nearly all zeros. Each layout's table of values has a name of
// its own, so that a program of an older build that still has the file open
// fails its next statement instead of writing rows of the old layout into
// it. A file of an older version is read as it is and brought up to date by
// the first write.
inline constexpr std::uint32_t kVersion = 3;
inline constexpr std::uint32_t kVersion2 = 2;
inline constexpr std::uint32_t kVersion1 = 1;

inline constexpr const char* kKeysTable =
    "CREATE TABLE keys (id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER REFERENCES keys (id), "
    "name TEXT NOT NULL, folded TEXT NOT NULL, written INTEGER NOT NULL, UNIQUE (parent, folded))";
inline constexpr const char* kValuesTable =
    "CREATE TABLE vals3 (key INTEGER NOT NULL REFERENCES keys (id), id INTEGER NOT NULL, "
    "name TEXT NOT NULL, type INTEGER NOT NULL, size INTEGER NOT NULL, data BLOB NOT NULL, "
    "PRIMARY KEY (key, id)) WITHOUT ROWID";
inline constexpr const char* kValuesTableOfVersion2 =
    "CREATE TABLE vals2 (id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL REFERENCES keys (id), "
    "name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, "
    "size INTEGER NOT NULL, UNIQUE (key, folded))";
inline constexpr const char* kValuesTableOfVersion1 =
    "CREATE TABLE vals (id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL REFERENCES keys (id), "
    "name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, "
    "UNIQUE (key, folded))";

// A key's sub-keys are loaded in creation order, which this index holds
// with every column the load reads: the load walks one index instead of
// finding each row in its table.
inline constexpr const char* kKeysIndex = "CREATE INDEX keys_in_order ON keys (parent, id, name, folded)";

// The two roots every registry holds from the start.
inline constexpr const char* kRoots =
    "INSERT INTO keys (id, parent, name, folded, written) VALUES "
    "(1, NULL, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER', 0), "
    "(2, NULL, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE', 0)";

// Rows with names or data that the registry calls could never have stored.
// length() counts characters, not units, which only lets a few long names
// through to the check made, in full, as keys are read. An older build
// stored a key named U+FEFF (or U+FFFE) with an empty name, which is taken
// for that name (see the upgrade below).
inline constexpr const char* kBrokenRules =
    "SELECT (SELECT count(*) FROM keys WHERE parent IS NOT NULL AND (length(CAST(name AS BLOB)) = 0 OR "
    "instr(CAST(name AS TEXT), '\\') > 0 OR length(CAST(name AS TEXT)) > 259)) + (SELECT count(*) FROM vals3 "
    "WHERE length(CAST(name AS TEXT)) > 16383 OR size > 1048576 OR size < length(data))";
inline constexpr const char* kBrokenKeyNames =
    "SELECT count(*) FROM keys WHERE parent IS NOT NULL AND (length(CAST(name AS BLOB)) = 0 OR "
    "instr(CAST(name AS TEXT), '\\') > 0 OR length(CAST(name AS TEXT)) > 259)";
inline constexpr const char* kBrokenRulesOfVersion2 =
    "SELECT (SELECT count(*) FROM keys WHERE parent IS NOT NULL AND (instr(name, '\\') > 0 OR "
    "length(name) > 259)) + (SELECT count(*) FROM vals2 WHERE length(name) > 16383 OR size > 1048576 OR "
    "size < length(data))";
inline constexpr const char* kBrokenRulesOfVersion1 =
    "SELECT (SELECT count(*) FROM keys WHERE parent IS NOT NULL AND (instr(name, '\\') > 0 OR "
    "length(name) > 259)) + (SELECT count(*) FROM vals WHERE length(name) > 16383 OR length(data) > 1048576)";

// Bringing a file of version 1 or 2 (always made in UTF-16) up to date,
// inside the write transaction of its first write: the values are copied
// with their ids into the new table, their names as the blobs of UTF-16
// units they were, and the old table goes. A key that an older build stored with an empty name was named
// U+FEFF or U+FFFE (SQLite dropped the character as a byte order mark); it
// is named U+FEFF, so that it can be listed, opened and deleted by name.
inline constexpr const char* kValuesOfVersion2 = "SELECT key, id, name, type, data, size FROM vals2";
// The first version kept every byte: the size is the data's, counted as it is read.
inline constexpr const char* kValuesOfVersion1 = "SELECT key, id, name, type, data, NULL FROM vals";
inline constexpr const char* kCopyValue =
    "INSERT INTO vals3 (key, id, name, type, data, size) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
inline constexpr const char* kDropValuesOfVersion2 = "DROP TABLE vals2";
inline constexpr const char* kDropValuesOfVersion1 = "DROP TABLE vals";
inline constexpr const char* kUpgradeKeys =
    "DELETE FROM sqlite_sequence WHERE name IN ('vals', 'vals2'); "
    "UPDATE keys SET name = X'FFFE', folded = X'FFFE' WHERE parent IS NOT NULL AND name = ''; "
    "UPDATE keys SET name = CAST(name AS BLOB), folded = CAST(folded AS BLOB) WHERE typeof(name) = 'text'; "
    "CREATE INDEX IF NOT EXISTS keys_in_order ON keys (parent, id, name, folded); "
    "PRAGMA user_version = 3";

// The ids of a key and of every key below it, and deleting them.
inline constexpr const char* kSubTree =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = "
    "tree.id) SELECT id FROM tree";
inline constexpr const char* kDeleteTreeValues =
    "DELETE FROM vals3 WHERE key IN (WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id "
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
