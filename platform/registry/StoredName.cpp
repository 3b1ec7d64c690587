/*
 * Converts names between UTF-16 units and the bytes kept in the database. StoredName encodes once,
 * when it is made, and lends its bytes to each statement it is bound to; ColumnName goes the other
 * way. DecodeName refuses the byte sequences EncodeName would not write, so in UTF-8 a name has
 * one stored form and equal names have equal bytes.
 */
#include "platform/registry/StoredName.h"

#include <sqlite3.h>

#include <cstring>

namespace vnr::registry {

void EncodeName(std::u16string_view name, std::string& utf8) {
    utf8.clear();
    utf8.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t code = name[i];
        if (code < 0x80) {
            utf8.push_back(static_cast<char>(code));
            continue;
        }
        // A pair is one code point; a surrogate without its partner is kept as it is.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98
            // 80. The extra step of i skips the second half.
            code = 0x10000 + ((code - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        }
        if (code < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (code >> 6)));
        } else if (code < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | (code >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (code >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        }
        utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// After false, name holds the units decoded before the fault and must not be used.
bool DecodeName(std::string_view utf8, std::u16string& name) {
    name.clear();
    name.reserve(utf8.size());
    bool afterHigh = false;  // the last unit was an unpaired high surrogate
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            name.push_back(lead);
            afterHigh = false;
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code = 0;
        char32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // Checked before the loop below, which would otherwise read past the end of a sequence cut
        // short.
        if (i + length > utf8.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // The lower bound refuses a code point written longer than needed: C0 80 decodes to 0,
        // which is below 0x80.
        if (code < least || code > 0x10FFFF) {
            return false;
        }
        // A low surrogate right after a lone high one would have been written as a pair.
        if (afterHigh && code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        afterHigh = code >= 0xD800 && code <= 0xDBFF;
        if (code >= 0x10000) {
            code -= 0x10000;
            name.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            name.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            name.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return true;
}

StoredName::StoredName(std::u16string_view name, NameEncoding encoding) : m_encoding(encoding) {
    if (encoding == NameEncoding::Utf8) {
        EncodeName(name, m_bytes);
    } else {
        m_bytes.resize(name.size() * sizeof(char16_t));
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!name.empty()) {
            std::memcpy(m_bytes.data(), name.data(), m_bytes.size());
        }
    }
}

bool StoredName::Bind(sqlite3_stmt* stmt, int index) const {
    // The bytes live as long as this object; a statement is stepped while it does.
    const int size = static_cast<int>(m_bytes.size());
    // SQLite never finds a text equal to a blob, so the type bound has to be the one the file's
    // names are stored in.
    const int rc = m_encoding == NameEncoding::Utf8
                       ? sqlite3_bind_text(stmt, index, m_bytes.data(), size, SQLITE_STATIC)
                       : sqlite3_bind_blob(stmt, index, m_bytes.data(), size, SQLITE_STATIC);
    return rc == SQLITE_OK;
}

bool ColumnName(sqlite3_stmt* stmt, int column, NameEncoding encoding, std::u16string& name) {
    // As blob, the column's bytes come as the file holds them, never converted.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
    if (encoding == NameEncoding::Utf8) {
        // SQL NULL comes as a null pointer and decodes to an empty name, just as an empty text
        // does.
        return DecodeName(std::string_view(bytes != nullptr ? bytes : "", bytes != nullptr ? size : 0), name);
    }
    // Five bytes, say, cannot be whole two-byte units.
    if (size % sizeof(char16_t) != 0) {
        return false;
    }
    name.resize(size / sizeof(char16_t));
    if (size > 0) {
        std::memcpy(name.data(), bytes, size);
    }
    return true;
}

}  // namespace vnr::registry
