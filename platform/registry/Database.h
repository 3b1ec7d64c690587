// The SQLite file that holds one machine's keys and values.
//
// Keys and values are rows of two tables; each row keeps its name as given
// (in the form StoredName.h describes, which SQLite cannot alter), and a
// key's row also the name folded to upper case, which is what lookups among
// sub-keys and the uniqueness constraint compare; a value is found among its
// key's rows by folding their names. Rows enumerate in id order, which is
// creation order. A value's trailing zero bytes stay out of the file: its
// row holds the bytes before them and the whole size. Every statement is
// prepared once, when first used, with parameters; no name ever becomes part
// of the SQL text.
//
// Its parts keep apart as SQLite's own do: the layout (Schema.h), the look
// at the header before SQLite opens the file (HeaderCheck), the stamp of the
// last page check (PageCheckStamp), the checks of an open file and its
// upgrade (SchemaCheck), the making of a first file (RegistryFileMaker), and
// here the connection, with its transactions (DatabaseTransactions.cpp) and
// rows (DatabaseRows.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/registry/KeyId.h"
#include "platform/registry/Statement.h"
#include "platform/registry/StoredName.h"
#include "platform/registry/SubKeyList.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vnr::registry {

struct ValueRow {
    std::u16string name;
    std::u16string folded;
    DWORD type;
    std::vector<BYTE> data;
};

class Database {
public:
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Opens an existing file after checking, without writing to it, that it
    // is a registry of this version. On failure, message names the file, and
    // busy tells a file that another program keeps locked (worth another try
    // later) from one that is refused.
    static std::unique_ptr<Database> Open(const std::filesystem::path& file, std::string& message,
                                          bool& busy);
    // Makes a new registry at file (which must not exist yet) atomically: it
    // is built under a temporary name and linked into place. Another process
    // that made it first wins; that is not an error.
    static bool Create(const std::filesystem::path& file, std::string& message);
    // How many times this process has read a whole file to check its pages
    // at open; a file found whole and unchanged since is not checked again.
    static std::uint64_t PageChecks();
    // Removes what makers of the registry killed half-way left beside it
    // (.registry.db.new-* and their log files); makers still at work keep theirs.
    static void RemoveLeftovers(const std::filesystem::path& file);

    // Gives a registry of this layout made without page checksums its
    // checksums (see PageChecksums.h), outside any transaction; false when
    // another program's write or the storage puts it off.
    bool AddPageChecksums();
    // SQLite's full check of every page, row and index (which the page
    // checksums do not replace: they vouch for pages, not for what the rows
    // mean): empty when it finds nothing, else what it found, a line each.
    std::string IntegrityCheck();

    // What the last failing statement said, for the diagnostic line.
    std::string LastError() const;
    // Whether the last failure was damage: pages SQLite found malformed, or a
    // name or value read back that the registry calls could never have stored.
    bool Damaged() const;
    // Once damage is seen: the next open reads every page again, whatever
    // the stamp of the last page check says.
    void ForgetPageCheck();
    // In a child of fork: closes the connection it inherited without a
    // checkpoint, so that SQLite forgets the file (and the locks it believes
    // it holds on it) before the child opens it again, and nothing is written.
    void CloseAfterFork();
    // Closes without a checkpoint either, for a file found damaged: nothing
    // more of this process reaches it.
    void CloseWithoutCheckpoint() { CloseAfterFork(); }

    // Transactions
    bool BeginRead();
    bool BeginWrite();     // BEGIN IMMEDIATE; waits for the busy timeout
    bool TryBeginWrite();  // the same, but gives up at once when another holds the lock
    bool Commit();
    void Rollback();
    bool InTransaction() const;
    // One call's part of a longer write: undone alone when the call fails.
    bool Savepoint();
    bool Release();
    void RollbackToSavepoint();

    // Reading (inside a transaction)
    // nullopt when the key does not exist; false on failure.
    bool KeyWritten(KeyId key, std::optional<std::uint64_t>& written);
    bool SubKeys(KeyId key, SubKeyList& rows);
    // spare: rows whose memory the new rows may take (those of the key as it was loaded before).
    bool Values(KeyId key, std::vector<ValueRow>& rows, std::vector<ValueRow> spare = {});
    bool FindSubKey(KeyId parent, std::u16string_view folded, std::optional<KeyId>& id);
    bool KeyParent(KeyId key, std::optional<KeyId>& parent);
    // The key and every key below it.
    bool SubTree(KeyId key, std::vector<KeyId>& ids);
    // A number that stays the same from one read transaction to the next
    // while no other connection commits in between (it takes the snapshot).
    bool DataVersion(std::int64_t& version);

    // Writing (inside a write transaction)
    bool InsertKey(KeyId parent, std::u16string_view name, std::u16string_view folded, std::uint64_t written,
                   KeyId& id);
    bool TouchKey(KeyId key, std::uint64_t written);
    bool DeleteTree(KeyId key);
    bool SetValue(KeyId key, std::u16string_view name, std::u16string_view folded, DWORD type,
                  std::span<const BYTE> data);
    bool DeleteValue(KeyId key, std::u16string_view folded, bool& deleted);

private:
    explicit Database(sqlite3* db);
    bool NoteDamage(const std::string& what);
    bool ReadName(sqlite3_stmt* stmt, int column, std::u16string& name);
    // Among the key's values, the one of this folded name (its id, when
    // found), and the id a new value of the key takes.
    bool FindValue(KeyId key, std::u16string_view folded, std::optional<std::int64_t>& id,
                   std::int64_t& next);
    bool CheckKeyName(std::u16string_view name, std::u16string_view folded);
    bool CheckValue(const ValueRow& row);
    bool Exec(const char* sql);
    void Close();
    std::vector<Statement*> AllStatements();

    sqlite3* m_db;
    std::string m_damage;
    // Why the storage cannot be written here, when it cannot: every write is refused so.
    std::string m_readOnly;
    // Why the last write could not begin, when SQLite's own message does not say it.
    std::string m_failure;
    // The file's layout; one of an older version is read as it is until the first write.
    std::uint32_t m_version = 0;
    // The layout before the upgrade made in the write transaction open, 0 when none was.
    std::uint32_t m_versionBeforeUpgrade = 0;
    NameEncoding m_names = NameEncoding::Utf8;
    // Names of the row being read, decoded from the file's bytes.
    std::u16string m_name;
    std::u16string m_folded;
    Statement m_begin{"BEGIN"};
    Statement m_beginImmediate{"BEGIN IMMEDIATE"};
    Statement m_commit{"COMMIT"};
    Statement m_rollback{"ROLLBACK"};
    Statement m_savepoint{"SAVEPOINT call"};
    Statement m_release{"RELEASE call"};
    Statement m_rollbackTo{"ROLLBACK TO call"};
    Statement m_keyWritten{"SELECT written FROM keys WHERE id = ?1"};
    // Ids grow with creation; the load indexes hold these rows in this order.
    Statement m_subKeys{"SELECT id, name, folded FROM keys WHERE parent = ?1 ORDER BY id"};
    // In the order of their ids, which is creation order; their folded names are made as they are read.
    Statement m_values{"SELECT id, name, NULL, type, data, size FROM vals3 WHERE key = ?1"};
    Statement m_keyValues{"SELECT id, name FROM vals3 WHERE key = ?1"};
    Statement m_valuesOfVersion2{
        "SELECT id, name, folded, type, data, size FROM vals2 WHERE key = ?1 ORDER BY id"};
    Statement m_valuesOfVersion1{"SELECT id, name, folded, type, data FROM vals WHERE key = ?1 ORDER BY id"};
    Statement m_findSubKey{"SELECT id FROM keys WHERE parent = ?1 AND folded = ?2"};
    Statement m_keyParent{"SELECT parent FROM keys WHERE id = ?1"};
    Statement m_subTree;
    Statement m_insertKey{"INSERT INTO keys (parent, name, folded, written) VALUES (?1, ?2, ?3, ?4)"};
    Statement m_touchKey{"UPDATE keys SET written = ?2 WHERE id = ?1"};
    Statement m_deleteTreeValues;
    Statement m_deleteTreeKeys;
    Statement m_insertValue{
        "INSERT INTO vals3 (key, id, name, type, data, size) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"};
    // Writing a value that exists keeps its name and its place in the order.
    Statement m_updateValue{"UPDATE vals3 SET type = ?3, data = ?4, size = ?5 WHERE key = ?1 AND id = ?2"};
    Statement m_deleteValue{"DELETE FROM vals3 WHERE key = ?1 AND id = ?2"};
    Statement m_dataVersion{"PRAGMA data_version"};
};

}  // namespace vnr::registry
