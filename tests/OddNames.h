// Names that text handling likes to alter: a leading U+FEFF or U+FFFE (taken
// for byte order marks), both twice, one inside, and a character outside the
// Basic Multilingual Plane. Each is given beside the plain name it must not
// be taken for, which the tests make too.
#pragma once

#include <array>
#include <string>

namespace vnr::test {

struct OddName {
    const char* what;
    std::u16string name;
    std::u16string plain;  // what it would become with its first character dropped
};

inline const std::array<OddName, 6> kOddNames = {{
    {"a byte order mark alone", u"\uFEFF", u""},
    {"a byte order mark before a name", u"\uFEFFCard001", u"Card001"},
    {"two byte order marks", u"\uFEFF\uFEFFCard001", u"\uFEFFCard001"},
    {"a reversed byte order mark alone", u"\uFFFE", u""},
    {"a reversed byte order mark before a name", u"\uFFFECard001", u"Card001"},
    {"a character past the Basic Multilingual Plane", u"\U0001F4C7Card001", u"Card001"},
}};

// Those of them that a name check meant for people might still refuse (a
// name of nothing visible) left out: the names a card or a component takes.
inline bool HasVisibleText(const OddName& odd) {
    return !odd.plain.empty();
}

// A registry of layout 2 as the build before layout 3 wrote it: names bound
// as UTF-16 text, which SQLite read with a leading U+FEFF as a byte order
// mark and dropped, so that a card named U+FEFF was stored with no name at
// all. Card001 has FName "Ann", the lost card FName "Bo" and Email "b".
inline constexpr const char* kSecondLayoutWithALostName =
    "PRAGMA encoding = 'UTF-16le'; PRAGMA journal_mode = WAL; PRAGMA application_id = 1447973447; "
    "PRAGMA user_version = 2; "
    "CREATE TABLE keys (id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER REFERENCES keys (id), "
    "name TEXT NOT NULL, folded TEXT NOT NULL, written INTEGER NOT NULL, UNIQUE (parent, folded)); "
    "CREATE TABLE vals2 (id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL REFERENCES keys (id), "
    "name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, "
    "size INTEGER NOT NULL, UNIQUE (key, folded)); "
    "CREATE INDEX keys_in_order ON keys (parent, id, name, folded); "
    "CREATE INDEX vals_in_order ON vals2 (key, id, name, folded, type, size, data); "
    "INSERT INTO keys VALUES (1, NULL, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER', 0), "
    "(2, NULL, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE', 0), (3, 1, 'Software', 'SOFTWARE', 0), "
    "(4, 3, 'VNR', 'VNR', 0), (5, 4, 'Card001', 'CARD001', 0), (6, 4, '', '', 0); "
    "INSERT INTO vals2 VALUES (1, 5, 'FName', 'FNAME', 1, x'41006E006E00', 1024), "
    "(2, 6, 'FName', 'FNAME', 1, x'42006F00', 1024), (3, 6, 'Email', 'EMAIL', 1, x'6200', 1024);";

}  // namespace vnr::test
