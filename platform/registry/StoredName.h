// Names as the registry file holds them, in a form SQLite keeps byte for
// byte. A file made in UTF-8 holds them as text in UTF-8 of our own making
// (an unpaired surrogate as its own three bytes, which no standard decoder
// would keep); a file of the first layouts, made in UTF-16, holds them as
// blobs of their UTF-16LE units. SQLite is never handed UTF-16 text: it
// takes a leading U+FEFF for a byte order mark and drops it, and turns
// U+FFFE into U+FFFD when it converts between encodings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace vnr::registry {

enum class NameEncoding { Utf8, Utf16 };

// The stored bytes of a name, bound to a statement while it lives.
class StoredName {
public:
    StoredName(std::u16string_view name, NameEncoding encoding);
    bool Bind(sqlite3_stmt* stmt, int index) const;

private:
    std::string m_bytes;
    NameEncoding m_encoding;
};

// The name a column holds. False for bytes no name could have been stored
// as (a UTF-16 blob of an odd length, UTF-8 that is not well formed or not
// written as StoredName writes it): that is damage.
bool ColumnName(sqlite3_stmt* stmt, int column, NameEncoding encoding, std::u16string& name);

// The conversions themselves.
void EncodeName(std::u16string_view name, std::string& utf8);
bool DecodeName(std::string_view utf8, std::u16string& name);

}  // namespace vnr::registry
