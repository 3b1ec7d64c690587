// The rows of keys and values: reading them (each checked against the
// registry's rules as it is read) and writing them.
#include <sqlite3.h>

#include <algorithm>

#include "platform/base/Utf.h"
#include "platform/registry/Database.h"
#include "platform/registry/KeyPath.h"
#include "platform/registry/NameIndex.h"
#include "platform/registry/Schema.h"
#include "platform/registry/Step.h"

namespace vnr::registry {

// A key that is not there still returns true, with written left empty; false means SQLite failed,
// so callers must look at both.
bool Database::KeyWritten(KeyId key, std::optional<std::uint64_t>& written) {
    Step step(m_db, m_keyWritten);
    BindId(*step, 1, key);
    int rc = step.Next();
    if (rc == SQLITE_ROW) {
        // SQLite integers are signed 64-bit; this cast undoes the one InsertKey and TouchKey make,
        // so a number with its top bit set comes back unchanged.
        written = static_cast<std::uint64_t>(sqlite3_column_int64(*step, 0));
        return true;
    }
    written.reset();
    return rc == SQLITE_DONE;
}

// Decodes the column by the file's own name encoding. A failure is noted as damage, which
// LastError then reports ahead of SQLite's message and which makes Damaged true.
bool Database::ReadName(sqlite3_stmt* stmt, int column, std::u16string& name) {
    if (!ColumnName(stmt, column, m_names, name)) {
        return NoteDamage("a name in the file is not one the registry calls could have stored");
    }
    return true;
}

// Adds to rows without clearing them, so after a failure the rows read before it are still there.
// Each row is decoded into m_name and m_folded, which the next row overwrites.
bool Database::SubKeys(KeyId key, SubKeyList& rows) {
    Step step(m_db, m_subKeys);
    BindId(*step, 1, key);
    int rc = 0;
    while ((rc = step.Next()) == SQLITE_ROW) {
        if (!ReadName(*step, 1, m_name) || !ReadName(*step, 2, m_folded)) {
            return false;
        }
        // An older build stored a key named U+FEFF (or U+FFFE) with an empty
        // name; it goes by U+FEFF, which the upgrade of the file writes.
        if (m_version != schema::kVersion && m_name.empty() && m_folded.empty()) {
            m_name = m_folded = u"\uFEFF";
        }
        // Checked before it is kept: a damaged name could be of any length.
        if (!CheckKeyName(m_name, m_folded)) {
            return false;
        }
        rows.Append(sqlite3_column_int64(*step, 0), m_name);
    }
    return rc == SQLITE_DONE;
}

bool Database::Values(KeyId key, std::vector<ValueRow>& rows, std::vector<ValueRow> spare) {
    // The three statements keep their columns in the same places: name 1, folded name 2, type 3,
    // data 4, size 5. The current layout selects NULL for the folded name and the first has no
    // size column, so the loop reads both of those by version.
    Step step(m_db, m_version == schema::kVersion1   ? m_valuesOfVersion1
                    : m_version == schema::kVersion2 ? m_valuesOfVersion2
                                                     : m_values);
    BindId(*step, 1, key);
    int rc = 0;
    while ((rc = step.Next()) == SQLITE_ROW) {
        const auto* stored = static_cast<const BYTE*>(sqlite3_column_blob(*step, 4));
        // Asked after the blob, so that the count belongs to the very bytes the pointer names.
        const auto storedSize = static_cast<std::size_t>(sqlite3_column_bytes(*step, 4));
        // A file of the first version holds every byte.
        const sqlite3_int64 size = m_version == schema::kVersion1 ? static_cast<sqlite3_int64>(storedSize)
                                                                  : sqlite3_column_int64(*step, 5);
        // A spare row is taken for the memory its strings and data already hold; its old contents
        // are replaced field by field below.
        ValueRow row;
        if (!spare.empty()) {
            row = std::move(spare.back());
            spare.pop_back();
        }
        if (!ReadName(*step, 1, row.name)) {
            return false;
        }
        // A file of an older version holds each value's folded name beside it.
        if (m_version == schema::kVersion) {
            row.folded = FoldCase(row.name);
        } else if (!ReadName(*step, 2, row.folded)) {
            return false;
        }
        row.type = static_cast<DWORD>(sqlite3_column_int64(*step, 3));
        // Checked before the bytes are made: a damaged size could ask for any amount of memory.
        if (size > static_cast<sqlite3_int64>(kMaxValueDataSize)) {
            return NoteDamage("the value \"" + Utf16ToUtf8(row.name) + "\" is larger than 1 MiB");
        }
        // Catches a negative size too, as storedSize is at least 0; past this point the cast to an
        // unsigned size cannot turn one into a huge count.
        if (size < static_cast<sqlite3_int64>(storedSize)) {
            return NoteDamage("the value \"" + Utf16ToUtf8(row.name) + "\" holds more bytes than its size");
        }
        // SQLite gives a null pointer for an empty blob, and the range is then empty as well.
        row.data.assign(stored, stored != nullptr ? stored + storedSize : stored);
        // Puts back the trailing zero bytes kept out of the file: a row with the bytes 01 02 and
        // size 4 becomes 01 02 00 00.
        row.data.resize(static_cast<std::size_t>(size));
        if (!CheckValue(row)) {
            return false;
        }
        rows.push_back(std::move(row));
    }
    return rc == SQLITE_DONE;
}

// The folded name is bound in the file's name encoding, because SQLite compares it with the stored
// form. One step is enough, since folded names are unique among the sub-keys of a parent.
bool Database::FindSubKey(KeyId parent, std::u16string_view folded, std::optional<KeyId>& id) {
    Step step(m_db, m_findSubKey);
    BindId(*step, 1, parent);
    const StoredName stored(folded, m_names);
    stored.Bind(*step, 2);
    int rc = step.Next();
    id.reset();
    if (rc == SQLITE_ROW) {
        id = sqlite3_column_int64(*step, 0);
        return true;
    }
    return rc == SQLITE_DONE;
}

// An empty parent has two meanings here, a key without a parent and a key that does not exist;
// both return true.
bool Database::KeyParent(KeyId key, std::optional<KeyId>& parent) {
    Step step(m_db, m_keyParent);
    BindId(*step, 1, key);
    int rc = step.Next();
    parent.reset();
    if (rc == SQLITE_ROW) {
        // SQLite reads a NULL column as the integer 0, which would pass for a key's id without
        // this test.
        if (sqlite3_column_type(*step, 0) != SQLITE_NULL) {
            parent = sqlite3_column_int64(*step, 0);
        }
        return true;
    }
    return rc == SQLITE_DONE;
}

// Adds to ids without clearing them; after a failure the list may hold only part of the tree.
bool Database::SubTree(KeyId key, std::vector<KeyId>& ids) {
    Step step(m_db, m_subTree);
    BindId(*step, 1, key);
    int rc = 0;
    while ((rc = step.Next()) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int64(*step, 0));
    }
    return rc == SQLITE_DONE;
}

bool Database::InsertKey(KeyId parent, std::u16string_view name, std::u16string_view folded,
                         std::uint64_t written, KeyId& id) {
    Step step(m_db, m_insertKey);
    BindId(*step, 1, parent);
    const StoredName storedName(name, m_names);
    const StoredName storedFolded(folded, m_names);
    storedName.Bind(*step, 2);
    storedFolded.Bind(*step, 3);
    sqlite3_bind_int64(*step, 4, static_cast<sqlite3_int64>(written));
    // A folded name the parent already has breaks the uniqueness constraint and fails here, before
    // id is set.
    if (!step.Done()) {
        return false;
    }
    // The rowid is the connection's latest insert, so it must be read before anything else is
    // inserted through m_db.
    id = sqlite3_last_insert_rowid(m_db);
    return true;
}

// Touching a key that does not exist is no failure: the UPDATE then simply changes no row.
bool Database::TouchKey(KeyId key, std::uint64_t written) {
    Step step(m_db, m_touchKey);
    BindId(*step, 1, key);
    sqlite3_bind_int64(*step, 2, static_cast<sqlite3_int64>(written));
    return step.Done();
}

// Two statements, values before keys. If the second fails, the values are already deleted within
// the transaction, so the caller has to roll back to keep the tree whole.
bool Database::DeleteTree(KeyId key) {
    {
        Step values(m_db, m_deleteTreeValues);
        BindId(*values, 1, key);
        if (!values.Done()) {
            return false;
        }
    }
    Step keys(m_db, m_deleteTreeKeys);
    BindId(*keys, 1, key);
    return keys.Done();
}

// The current layout stores no folded value names, so this walks all of the key's rows and folds
// each name until one matches. It reads vals3, so a file of an older layout must have been
// upgraded first.
bool Database::FindValue(KeyId key, std::u16string_view folded, std::optional<std::int64_t>& id,
                         std::int64_t& next) {
    Step step(m_db, m_keyValues);
    BindId(*step, 1, key);
    id.reset();
    next = 1;
    int rc = 0;
    while ((rc = step.Next()) == SQLITE_ROW) {
        const sqlite3_int64 row = sqlite3_column_int64(*step, 0);
        // Rows after a match are still visited for this: next must pass the highest id, or a new
        // value would not come last. Ids 1, 2 and 5 give 6; a key without values gives 1.
        next = std::max<std::int64_t>(next, row + 1);
        if (!id) {
            if (!ReadName(*step, 1, m_name)) {
                return false;
            }
            if (FoldsTo(m_name, folded)) {
                id = row;
            }
        }
    }
    return rc == SQLITE_DONE;
}

bool Database::SetValue(KeyId key, std::u16string_view name, std::u16string_view folded, DWORD type,
                        std::span<const BYTE> data) {
    // An empty span may have a null pointer, which SQLite would bind as NULL; a real address with
    // length 0 binds an empty blob.
    static const BYTE kNoData[1] = {0};
    const void* bytes = data.empty() ? kNoData : data.data();
    // The bytes 05 00 00 are stored as one byte with size 3, and Values fills in the other two.
    const int stored = static_cast<int>(schema::StoredSize(data));
    const auto size = static_cast<sqlite3_int64>(data.size());
    std::optional<std::int64_t> existing;
    std::int64_t next = 0;
    if (!FindValue(key, folded, existing, next)) {
        return false;
    }
    if (existing) {
        Step update(m_db, m_updateValue);
        BindId(*update, 1, key);
        sqlite3_bind_int64(*update, 2, *existing);
        sqlite3_bind_int64(*update, 3, type);
        // SQLITE_STATIC makes SQLite use the caller's bytes without a copy, so they must stay in
        // place until Done has run the statement.
        sqlite3_bind_blob(*update, 4, bytes, stored, SQLITE_STATIC);
        sqlite3_bind_int64(*update, 5, size);
        return update.Done();
    }
    Step insert(m_db, m_insertValue);
    const StoredName storedName(name, m_names);
    BindId(*insert, 1, key);
    sqlite3_bind_int64(*insert, 2, next);
    storedName.Bind(*insert, 3);
    sqlite3_bind_int64(*insert, 4, type);
    sqlite3_bind_blob(*insert, 5, bytes, stored, SQLITE_STATIC);
    sqlite3_bind_int64(*insert, 6, size);
    return insert.Done();
}

// A value that is not there is a success with deleted false. When the lookup itself fails, deleted
// is left untouched.
bool Database::DeleteValue(KeyId key, std::u16string_view folded, bool& deleted) {
    std::optional<std::int64_t> existing;
    std::int64_t next = 0;
    if (!FindValue(key, folded, existing, next)) {
        return false;
    }
    deleted = false;
    if (!existing) {
        return true;
    }
    Step step(m_db, m_deleteValue);
    BindId(*step, 1, key);
    sqlite3_bind_int64(*step, 2, *existing);
    if (!step.Done()) {
        return false;
    }
    deleted = sqlite3_changes(m_db) > 0;
    return true;
}

// A name the registry calls could not have stored is damage, not a name: a
// backslash in a key's own name would make it read as a path, and a folded
// name that is not the name's fold would make lookups and listings disagree.
bool Database::CheckKeyName(std::u16string_view name, std::u16string_view folded) {
    if (name.empty() || name.size() > kMaxKeyNameLength || name.find(u'\\') != std::u16string_view::npos ||
        !FoldsTo(name, folded)) {
        return NoteDamage("a key's name \"" + Utf16ToUtf8(name) + "\" breaks the registry's rules");
    }
    return true;
}

bool Database::CheckValue(const ValueRow& row) {
    // Unlike a key's name, a value's name may be empty or hold a backslash. The fold comparison
    // matters for older layouts, whose folded name is read from the file; in the current one
    // Values has just made it from the name.
    if (row.name.size() > kMaxValueNameLength || !FoldsTo(row.name, row.folded)) {
        return NoteDamage("a value's name \"" + Utf16ToUtf8(row.name) + "\" breaks the registry's rules");
    }
    if (row.data.size() > kMaxValueDataSize) {
        return NoteDamage("the value \"" + Utf16ToUtf8(row.name) + "\" is larger than 1 MiB");
    }
    return true;
}

}  // namespace vnr::registry
