#include "platform/registry/Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/base/FileDescriptor.h"
#include "platform/base/Utf.h"
#include "platform/registry/KeyPath.h"
#include "platform/registry/NameIndex.h"
#include "platform/registry/Storage.h"

namespace vnr::registry {

namespace {

// "VNRG": marks the file as ours for anyone who looks at its header.
constexpr std::uint32_t kApplicationId = 0x564E5247;
// Version 2 keeps each value's trailing zero bytes out of the file: `data`
// holds its bytes up to the last one that is not zero, `size` its whole
// length. A card's texts are written as buffers of 1024 bytes, nearly all
// zeros, so a card took eight pages where it now takes one. Its table has a
// name of its own (vals2), so that a program of an older build that still
// has the file open fails its next statement instead of writing rows of the
// old layout into it. A file of version 1 is read as it is and brought up to
// date by the first write.
constexpr std::uint32_t kSchemaVersion = 2;
constexpr std::uint32_t kSchemaVersion1 = 1;

constexpr const char* kKeysTable =
    "CREATE TABLE keys (id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER REFERENCES keys (id), "
    "name TEXT NOT NULL, folded TEXT NOT NULL, written INTEGER NOT NULL, UNIQUE (parent, folded))";
constexpr const char* kValuesTable =
    "CREATE TABLE vals2 (id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL REFERENCES keys (id), "
    "name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, "
    "size INTEGER NOT NULL, UNIQUE (key, folded))";
constexpr const char* kValuesTableOfVersion1 =
    "CREATE TABLE vals (id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL REFERENCES keys (id), "
    "name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, "
    "UNIQUE (key, folded))";

// A key is loaded by its sub-keys and values in creation order, which these
// indexes hold with every column the load reads: the load walks one index
// instead of finding each row in its table.
constexpr const char* kLoadIndexes =
    "CREATE INDEX keys_in_order ON keys (parent, id, name, folded); "
    "CREATE INDEX vals_in_order ON vals2 (key, id, name, folded, type, size, data)";

// Rows with names or data that the registry calls could never have stored.
// length() counts characters, not units, which only lets a few long names
// through to the check made, in full, as keys are read.
constexpr const char* kBrokenRules =
    "SELECT (SELECT count(*) FROM keys WHERE parent IS NOT NULL AND (name = '' OR instr(name, '\\') > 0 OR "
    "length(name) > 259)) + (SELECT count(*) FROM vals2 WHERE length(name) > 16383 OR size > 1048576 OR "
    "size < length(data))";
constexpr const char* kBrokenRulesOfVersion1 =
    "SELECT (SELECT count(*) FROM keys WHERE parent IS NOT NULL AND (name = '' OR instr(name, '\\') > 0 OR "
    "length(name) > 259)) + (SELECT count(*) FROM vals WHERE length(name) > 16383 OR length(data) > 1048576)";

// Bringing a file of version 1 up to date, inside the write transaction of
// its first write: the rows are copied with their ids into the new table,
// the counter of ids goes with them, and the old table goes.
constexpr const char* kValuesOfVersion1 = "SELECT id, key, name, folded, type, data FROM vals";
constexpr const char* kCopyValue =
    "INSERT INTO vals2 (id, key, name, folded, type, data, size) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr const char* kDropValuesOfVersion1 =
    "DELETE FROM sqlite_sequence WHERE name = 'vals2'; "
    "UPDATE sqlite_sequence SET name = 'vals2' WHERE name = 'vals'; "
    "DROP TABLE vals; PRAGMA user_version = 2";

// The ids of a key and of every key below it, and deleting them.
constexpr const char* kSubTree =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = "
    "tree.id) SELECT id FROM tree";
constexpr const char* kDeleteTreeValues =
    "DELETE FROM vals2 WHERE key IN (WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id "
    "FROM keys JOIN tree ON keys.parent = tree.id) SELECT id FROM tree)";
constexpr const char* kDeleteTreeKeys =
    "DELETE FROM keys WHERE id IN (WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys "
    "JOIN tree ON keys.parent = tree.id) SELECT id FROM tree)";

std::uint32_t BigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::string Refusal(const std::filesystem::path& file, const std::string& problem) {
    return "registry: " + file.string() + " " + problem + "; the file was left as it is";
}

// What the header check saw of the file: its status, and whether a log
// beside it holds writes not yet in the file itself.
struct FileState {
    struct stat info {};
    bool logPending = false;
};

// The header tells a registry from anything else before SQLite is let near
// the file, so that nothing (a hot journal rolled back, a checkpoint) can
// change a file that is not ours.
bool CheckHeader(const std::filesystem::path& file, std::string& problem, FileState& state) {
    // Without O_NONBLOCK a FIFO in its place would wait for a writer for good.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        problem = "cannot be read" + Reason(errno);
        return false;
    }
    struct stat& st = state.info;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        problem = "is not a regular file";
        return false;
    }
    // SQLite opens its log files without asking; one that is not a file (a
    // FIFO would make it wait for good) is refused here.
    for (const char* suffix : kSqliteFileSuffixes) {
        struct stat log {};
        if (::lstat((file.string() + suffix).c_str(), &log) == 0) {
            if (!S_ISREG(log.st_mode)) {
                ::close(fd);
                problem = std::string("has a ") + suffix + " file that is not a regular file";
                return false;
            }
            if (std::strcmp(suffix, "-shm") != 0 && log.st_size > 0) {
                state.logPending = true;
            }
        }
    }
    std::array<unsigned char, 100> header{};
    ssize_t got = ::pread(fd, header.data(), header.size(), 0);
    int readError = errno;
    ::close(fd);
    if (got < 0) {
        problem = "cannot be read" + Reason(readError);
        return false;
    }
    if (got < static_cast<ssize_t>(header.size()) || std::memcmp(header.data(), "SQLite format 3", 16) != 0) {
        problem = "is not a registry database (it is not an SQLite database, or it is damaged)";
        return false;
    }
    if (BigEndian32(&header[68]) != kApplicationId) {
        problem = "is not a registry database (it is an SQLite database of another kind)";
        return false;
    }
    std::uint32_t version = BigEndian32(&header[60]);
    if (version != kSchemaVersion && version != kSchemaVersion1) {
        problem = "holds a registry of another version (" + std::to_string(version) + ")";
        return false;
    }
    // Registries are always made in WAL mode and UTF-16, so names keep every unit.
    if (header[18] != 2 || header[19] != 2 || BigEndian32(&header[56]) != SQLITE_UTF16LE) {
        problem = "is damaged (its header does not match a registry)";
        return false;
    }
    return true;
}

// The page check reads the whole file. It is run when the file is not
// exactly as it was when this program last found it whole: a stamp beside
// it (registry.db-checked) records the file's device, inode, size and
// change time then. Any write to the file, by any program, moves its change
// time, which no user can set back; so a file damaged since is checked again.
// A stamp is only taken of a file that had not changed for a while, since a
// write within one tick of the file system's clock may leave the change time
// as it was.
constexpr const char* kStampSuffix = "-checked";
constexpr std::time_t kSettledSeconds = 2;
constexpr std::size_t kStampMaxSize = 160;

std::atomic<std::uint64_t> g_pageChecks{0};

std::string StampText(const struct stat& st) {
    char text[kStampMaxSize];
    std::snprintf(text, sizeof text,
                  "velnora-checked 1 %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRId64 " %ld\n",
                  static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                  static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_ctim.tv_sec),
                  static_cast<long>(st.st_ctim.tv_nsec));
    return text;
}

bool StampMatches(const std::filesystem::path& file, const struct stat& st) {
    FileDescriptor fd(
        ::open((file.string() + kStampSuffix).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    char text[kStampMaxSize];
    const ssize_t got = ::pread(fd.Get(), text, sizeof text, 0);
    return got > 0 && std::string_view(text, static_cast<std::size_t>(got)) == StampText(st);
}

bool SameFile(const std::filesystem::path& file, const struct stat& seen) {
    struct stat now {};
    return ::stat(file.c_str(), &now) == 0 && now.st_dev == seen.st_dev && now.st_ino == seen.st_ino &&
           now.st_size == seen.st_size && now.st_ctim.tv_sec == seen.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == seen.st_ctim.tv_nsec;
}

// Damage that no write made (a storage fault) leaves the change time as it
// was, so once damage is seen the stamp must not vouch for the file again.
void ForgetStamp(const std::filesystem::path& file) {
    ::unlink((file.string() + kStampSuffix).c_str());
}

bool Settled(const struct stat& st) {
    struct timespec now {};
    return ::clock_gettime(CLOCK_REALTIME, &now) == 0 && st.st_ctim.tv_sec + kSettledSeconds < now.tv_sec;
}

// Written in place: a stamp cut short or mixed with another matches nothing,
// and only costs a check.
void WriteStamp(const std::filesystem::path& file, const struct stat& st) {
    const std::string text = StampText(st);
    FileDescriptor fd(::open((file.string() + kStampSuffix).c_str(),
                             O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    struct stat info {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    if (::pwrite(fd.Get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        ::ftruncate(fd.Get(), 0);
        return;
    }
    ::ftruncate(fd.Get(), static_cast<off_t>(text.size()));
}

// Set before SQLite's first use in the process, while it has one thread:
// page cache lines are allocated one by one as pages are read, instead of a
// first block of twenty per connection, which was written through (a page
// fault each) before the first page was read.
// Nor does SQLite count its memory, which took a lock at every allocation.
[[maybe_unused]] const bool g_pageCacheConfigured =
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK &&
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

bool BindId(sqlite3_stmt* stmt, int index, KeyId id) {
    return sqlite3_bind_int64(stmt, index, id) == SQLITE_OK;
}

bool BindText(sqlite3_stmt* stmt, int index, std::u16string_view text) {
    static const char16_t kEmpty[] = u"";
    const void* data = text.empty() ? kEmpty : text.data();
    return sqlite3_bind_text16(stmt, index, data, static_cast<int>(text.size() * sizeof(char16_t)),
                               SQLITE_STATIC) == SQLITE_OK;
}

// How many of a value's bytes the file holds: up to the last that is not zero.
std::size_t StoredSize(std::span<const BYTE> data) {
    std::size_t size = data.size();
    while (size > 0 && data[size - 1] == 0) {
        --size;
    }
    return size;
}

// The text of a column into a string that may already have room for it.
void AssignText(std::u16string& into, sqlite3_stmt* stmt, int column) {
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt, column));
    auto bytes = static_cast<std::size_t>(sqlite3_column_bytes16(stmt, column));
    into.assign(text != nullptr ? text : u"", text != nullptr ? bytes / sizeof(char16_t) : 0);
}

// The text of a column, valid until the statement steps on.
std::u16string_view ColumnView(sqlite3_stmt* stmt, int column) {
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt, column));
    auto bytes = static_cast<std::size_t>(sqlite3_column_bytes16(stmt, column));
    return text != nullptr ? std::u16string_view(text, bytes / sizeof(char16_t)) : std::u16string_view();
}

// Resets the statement when the step is done, whatever its outcome.
// A statement that cannot be prepared fails its step.
class Step {
public:
    Step(sqlite3* db, Statement& statement) : m_stmt(statement.Use(db)) {}
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    ~Step() {
        if (m_stmt != nullptr) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    sqlite3_stmt* operator*() const { return m_stmt; }
    int Next() { return m_stmt != nullptr ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    bool Done() { return Next() == SQLITE_DONE; }

private:
    sqlite3_stmt* m_stmt;
};

}  // namespace

Database::Database(sqlite3* db)
    : m_db(db),
      m_subTree(kSubTree),
      m_deleteTreeValues(kDeleteTreeValues),
      m_deleteTreeKeys(kDeleteTreeKeys) {}

Database::~Database() {
    Close();
}

void Database::Close() {
    if (m_db == nullptr) {
        return;
    }
    for (Statement* statement : AllStatements()) {
        statement->Finalize();
    }
    sqlite3_close(m_db);
    m_db = nullptr;
}

void Database::CloseAfterFork() {
    if (m_db != nullptr) {
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    Close();
}

std::vector<Statement*> Database::AllStatements() {
    return {&m_begin,       &m_beginImmediate,   &m_commit,          &m_rollback,  &m_keyWritten,
            &m_subKeys,     &m_values,           &m_findSubKey,      &m_keyParent, &m_insertKey,
            &m_touchKey,    &m_deleteTreeValues, &m_deleteTreeKeys,  &m_findValue, &m_insertValue,
            &m_updateValue, &m_deleteValue,      &m_subTree,         &m_savepoint, &m_release,
            &m_rollbackTo,  &m_dataVersion,      &m_valuesOfVersion1};
}

std::string Database::LastError() const {
    if (!m_damage.empty()) {
        return m_damage;
    }
    if (!m_failure.empty()) {
        return m_failure;
    }
    return m_db != nullptr ? sqlite3_errmsg(m_db) : "no database";
}

bool Database::Exec(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::unique_ptr<Database> Database::Open(const std::filesystem::path& file, std::string& message,
                                         bool& busy) {
    busy = false;
    std::string problem;
    FileState state;
    if (!CheckHeader(file, problem, state)) {
        message = Refusal(file, problem);
        return nullptr;
    }
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<Database> db(new Database(handle));
    if (rc != SQLITE_OK) {
        message = Refusal(file, std::string("cannot be opened (") + sqlite3_errstr(rc) + ")");
        return nullptr;
    }
    // Until the file has passed, closing must not checkpoint into it.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    // Damaged pages anywhere are found before the first write, which would
    // otherwise be checkpointed into the damaged file. The check reads the
    // whole file, so a file found whole before and unchanged since is not
    // read again; a file with writes in its log is always checked.
    // The stamp speaks for the file that was looked at only while the path
    // still names it: a file put in its place since SQLite opened it is
    // another, and is checked.
    const bool unchanged = !state.logPending && SameFile(file, state.info) && StampMatches(file, state.info);
    // The version is asked of SQLite: an upgrade still in the log is not in the file's header yet.
    // One read transaction, so that another program's upgrade cannot land between the two looks.
    std::uint32_t version = 0;
    if (!db->Exec("BEGIN") || !db->Version(version, problem) || !db->CheckSchema(version, problem) ||
        (!unchanged && !db->CheckPages(version, problem)) || !db->Exec("COMMIT")) {
        int code = sqlite3_errcode(handle) & 0xff;
        busy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
        message = busy ? "registry: " + file.string() + " is kept locked by another program (" +
                             db->LastError() + ")"
                       : Refusal(file, problem);
        if (!busy) {
            ForgetStamp(file);
        }
        return nullptr;
    }
    // FULL: in WAL mode NORMAL already survives the death of the process,
    // but a handheld also loses power; an acknowledged card edit must survive that too.
    // The log and its index stay beside the file when the last connection
    // closes, emptied after the checkpoint has put every write in the file:
    // making and removing them again took a good part of a short program's run.
    if (!db->Exec(
            "PRAGMA synchronous = FULL; PRAGMA journal_size_limit = 67108864; PRAGMA cell_size_check = ON")) {
        message = Refusal(file, "cannot be used (" + db->LastError() + ")");
        return nullptr;
    }
    db->m_version = version;
    int persist = 1;
    sqlite3_file_control(handle, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    if (version == kSchemaVersion && !unchanged && !state.logPending && Settled(state.info) &&
        SameFile(file, state.info)) {
        WriteStamp(file, state.info);
    }
    return db;
}

std::uint64_t Database::PageChecks() {
    return g_pageChecks.load(std::memory_order_relaxed);
}

bool Database::Version(std::uint32_t& version, std::string& problem) {
    Statement pragma;
    if (!pragma.Prepare(m_db, "PRAGMA user_version") || sqlite3_step(pragma.Get()) != SQLITE_ROW) {
        problem = "is damaged (" + LastError() + ")";
        return false;
    }
    version = static_cast<std::uint32_t>(sqlite3_column_int64(pragma.Get(), 0));
    if (version != kSchemaVersion && version != kSchemaVersion1) {
        problem = "holds a registry of another version (" + std::to_string(version) + ")";
        return false;
    }
    return true;
}

bool Database::CheckSchema(std::uint32_t version, std::string& problem) {
    Statement tables;
    Statement roots;
    bool prepared =
        tables.Prepare(
            m_db,
            "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name IN ('keys', 'vals', 'vals2') "
            "ORDER BY name") &&
        roots.Prepare(m_db, "SELECT count(*) FROM keys WHERE id IN (1, 2) AND parent IS NULL");
    if (!prepared) {
        int code = sqlite3_errcode(m_db) & 0xff;
        problem = (code == SQLITE_CORRUPT || code == SQLITE_NOTADB ? "is damaged ("
                                                                   : "is not a registry database (") +
                  LastError() + ")";
        return false;
    }
    std::vector<std::string> found;
    int rc = 0;
    while ((rc = sqlite3_step(tables.Get())) == SQLITE_ROW) {
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(tables.Get(), 0));
        found.emplace_back(sql != nullptr ? sql : "");
    }
    if (rc != SQLITE_DONE) {
        problem = "is damaged (" + LastError() + ")";
        return false;
    }
    const char* values = version == kSchemaVersion1 ? kValuesTableOfVersion1 : kValuesTable;
    if (found.size() != 2 || found[0] != kKeysTable || found[1] != values) {
        problem = "is not a registry database (its tables are not a registry's)";
        return false;
    }
    rc = sqlite3_step(roots.Get());
    if (rc != SQLITE_ROW) {
        problem = "is damaged (" + LastError() + ")";
        return false;
    }
    if (sqlite3_column_int(roots.Get(), 0) != 2) {
        problem = "is damaged (its root keys are missing)";
        return false;
    }
    return true;
}

bool Database::CheckPages(std::uint32_t version, std::string& problem) {
    g_pageChecks.fetch_add(1, std::memory_order_relaxed);
    Statement check;
    if (!check.Prepare(m_db, "PRAGMA quick_check(1)")) {
        problem = "is damaged (" + LastError() + ")";
        return false;
    }
    const int rc = sqlite3_step(check.Get());
    if (rc != SQLITE_ROW) {
        problem = "is damaged (" + LastError() + ")";
        return false;
    }
    const auto* result = reinterpret_cast<const char*>(sqlite3_column_text(check.Get(), 0));
    const std::string verdict = result != nullptr ? result : "";
    if (verdict != "ok") {
        problem = "is damaged (" + verdict + ")";
        return false;
    }
    Statement names;
    if (!names.Prepare(m_db, version == kSchemaVersion1 ? kBrokenRulesOfVersion1 : kBrokenRules) ||
        sqlite3_step(names.Get()) != SQLITE_ROW) {
        problem = "is damaged (" + LastError() + ")";
        return false;
    }
    if (sqlite3_column_int64(names.Get(), 0) != 0) {
        problem = "is damaged (it holds names or data that break the registry's rules)";
        return false;
    }
    return true;
}

bool Database::Upgrade() {
    // Another program may have brought the file up to date since it was
    // opened; the write lock held now tells.
    std::uint32_t version = 0;
    if (!Version(version, m_failure)) {
        return false;
    }
    if (version == kSchemaVersion1 && !(Exec(kValuesTable) && CopyValuesOfVersion1() &&
                                        Exec(kDropValuesOfVersion1) && Exec(kLoadIndexes))) {
        m_failure = "it cannot be brought up to this version of the registry (" +
                    std::string(sqlite3_errmsg(m_db)) + ")";
        return false;
    }
    m_upgradedInTransaction = version == kSchemaVersion1;
    m_version = kSchemaVersion;
    return true;
}

bool Database::CopyValuesOfVersion1() {
    Statement read;
    Statement copy;
    if (!read.Prepare(m_db, kValuesOfVersion1) || !copy.Prepare(m_db, kCopyValue)) {
        return false;
    }
    int rc = 0;
    while ((rc = sqlite3_step(read.Get())) == SQLITE_ROW) {
        for (int column = 0; column < 5; ++column) {
            sqlite3_bind_value(copy.Get(), column + 1, sqlite3_column_value(read.Get(), column));
        }
        static const BYTE kNoData[1] = {0};
        const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(read.Get(), 5));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(read.Get(), 5));
        const std::span<const BYTE> bytes(data != nullptr ? data : kNoData, data != nullptr ? size : 0);
        sqlite3_bind_blob(copy.Get(), 6, bytes.data(), static_cast<int>(StoredSize(bytes)), SQLITE_STATIC);
        sqlite3_bind_int64(copy.Get(), 7, static_cast<sqlite3_int64>(size));
        const bool copied = sqlite3_step(copy.Get()) == SQLITE_DONE;
        sqlite3_reset(copy.Get());
        if (!copied) {
            return false;
        }
    }
    return rc == SQLITE_DONE;
}

bool Database::Damaged() const {
    const int code = m_db != nullptr ? sqlite3_errcode(m_db) & 0xff : SQLITE_OK;
    return !m_damage.empty() || code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

bool Database::NoteDamage(const std::string& what) {
    m_damage = what;
    return false;
}

void Database::ForgetPageCheck() {
    if (const char* file = sqlite3_db_filename(m_db, "main"); file != nullptr && *file != '\0') {
        ForgetStamp(file);
    }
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
    if (row.name.size() > kMaxValueNameLength || !FoldsTo(row.name, row.folded)) {
        return NoteDamage("a value's name \"" + Utf16ToUtf8(row.name) + "\" breaks the registry's rules");
    }
    if (row.data.size() > kMaxValueDataSize) {
        return NoteDamage("the value \"" + Utf16ToUtf8(row.name) + "\" is larger than 1 MiB");
    }
    return true;
}

namespace {

// Makers of a first registry in one folder take turns: each one clears what a
// maker killed half-way left (its temporary file with its log files) before
// making its own, and none can clear a file another maker is still using.
class CreationLock {
public:
    explicit CreationLock(const std::filesystem::path& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        m_locked = m_fd.IsOpen() && ::flock(m_fd.Get(), LOCK_EX) == 0;
    }
    bool Locked() const { return m_locked; }

private:
    FileDescriptor m_fd;  // closing it releases the lock
    bool m_locked = false;
};

void RemoveStale(const std::filesystem::path& file) {
    const std::string prefix = "." + file.filename().string() + ".new-";
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            stale.push_back(entry.path());
        }
    }
    for (const std::filesystem::path& path : stale) {
        std::filesystem::remove(path, error);
    }
}

}  // namespace

void Database::RemoveLeftovers(const std::filesystem::path& file) {
    CreationLock lock(file.parent_path());
    if (lock.Locked()) {
        RemoveStale(file);
    }
}

bool Database::Create(const std::filesystem::path& file, std::string& message) {
    CreationLock lock(file.parent_path());
    if (!lock.Locked()) {
        message = "registry: " + file.string() + " cannot be made" + Reason(errno);
        return false;
    }
    RemoveStale(file);
    if (::access(file.c_str(), F_OK) == 0) {
        return true;  // another maker finished first
    }
    std::string pattern = (file.parent_path() / ("." + file.filename().string() + ".new-XXXXXX")).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        message = "registry: " + file.string() + " cannot be made" + Reason(errno);
        return false;
    }
    ::close(fd);
    std::filesystem::path temporary = pattern;
    auto discard = [&] {
        std::error_code ignored;
        for (const char* suffix : kDatabaseFileSuffixes) {
            std::filesystem::remove(temporary.string() + suffix, ignored);
        }
    };

    sqlite3* handle = nullptr;
    int rc =
        sqlite3_open_v2(temporary.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::string script =
        std::string("PRAGMA encoding = 'UTF-16le'; PRAGMA journal_mode = WAL; ") +
        "PRAGMA synchronous = FULL; BEGIN; PRAGMA application_id = " + std::to_string(kApplicationId) +
        "; PRAGMA user_version = " + std::to_string(kSchemaVersion) + "; " + kKeysTable + "; " +
        kValuesTable + "; " + kLoadIndexes + "; " +
        "INSERT INTO keys (id, parent, name, folded, written) VALUES "
        "(1, NULL, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER', 0), "
        "(2, NULL, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE', 0); COMMIT;";
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(handle, script.c_str(), nullptr, nullptr, nullptr);
    }
    std::string error = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    if (sqlite3_close(handle) != SQLITE_OK && rc == SQLITE_OK) {
        rc = SQLITE_IOERR;
    }
    if (rc != SQLITE_OK) {
        message = "registry: " + file.string() + " cannot be made (" + error + ")";
        discard();
        return false;
    }
    // link() never replaces: if another process made the registry meanwhile, its file stays.
    if (::link(temporary.c_str(), file.c_str()) != 0 && errno != EEXIST) {
        message = "registry: " + file.string() + " cannot be made" + Reason(errno);
        discard();
        return false;
    }
    discard();
    int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool Database::BeginRead() {
    if (!Step(m_db, m_begin).Done()) {
        return false;
    }
    // A file of version 1 may have been brought up to date by another program since the last read.
    std::string problem;
    return m_version != kSchemaVersion1 || Version(m_version, problem);
}
bool Database::BeginWrite() {
    m_failure.clear();
    if (!Step(m_db, m_beginImmediate).Done()) {
        return false;
    }
    if (m_version == kSchemaVersion1 && !Upgrade()) {
        Rollback();
        return false;
    }
    return true;
}
bool Database::Commit() {
    if (!Step(m_db, m_commit).Done()) {
        return false;
    }
    m_upgradedInTransaction = false;
    return true;
}

bool Database::TryBeginWrite() {
    sqlite3_busy_timeout(m_db, 0);
    bool begun = Step(m_db, m_beginImmediate).Done();
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    return begun;
}

bool Database::InTransaction() const {
    return sqlite3_get_autocommit(m_db) == 0;
}

bool Database::Savepoint() {
    return Step(m_db, m_savepoint).Done();
}
bool Database::Release() {
    return Step(m_db, m_release).Done();
}
void Database::RollbackToSavepoint() {
    Step(m_db, m_rollbackTo).Done();
    Step(m_db, m_release).Done();
}

bool Database::SubTree(KeyId key, std::vector<KeyId>& ids) {
    Step step(m_db, m_subTree);
    BindId(*step, 1, key);
    int rc = 0;
    while ((rc = step.Next()) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int64(*step, 0));
    }
    return rc == SQLITE_DONE;
}

bool Database::DataVersion(std::int64_t& version) {
    Step step(m_db, m_dataVersion);
    if (step.Next() != SQLITE_ROW) {
        return false;
    }
    version = sqlite3_column_int64(*step, 0);
    return true;
}

void Database::Rollback() {
    if (sqlite3_get_autocommit(m_db) == 0) {
        Step(m_db, m_rollback).Done();
    }
    // An upgrade made in the transaction is undone with it.
    if (m_upgradedInTransaction) {
        m_upgradedInTransaction = false;
        m_version = kSchemaVersion1;
    }
}

bool Database::KeyWritten(KeyId key, std::optional<std::uint64_t>& written) {
    Step step(m_db, m_keyWritten);
    BindId(*step, 1, key);
    int rc = step.Next();
    if (rc == SQLITE_ROW) {
        written = static_cast<std::uint64_t>(sqlite3_column_int64(*step, 0));
        return true;
    }
    written.reset();
    return rc == SQLITE_DONE;
}

bool Database::SubKeys(KeyId key, SubKeyList& rows) {
    Step step(m_db, m_subKeys);
    BindId(*step, 1, key);
    int rc = 0;
    while ((rc = step.Next()) == SQLITE_ROW) {
        std::u16string_view name = ColumnView(*step, 1);
        // Checked before it is kept: a damaged name could be of any length.
        if (!CheckKeyName(name, ColumnView(*step, 2))) {
            return false;
        }
        rows.Append(sqlite3_column_int64(*step, 0), name);
    }
    return rc == SQLITE_DONE;
}

bool Database::Values(KeyId key, std::vector<ValueRow>& rows, std::vector<ValueRow> spare) {
    Step step(m_db, m_version == kSchemaVersion1 ? m_valuesOfVersion1 : m_values);
    BindId(*step, 1, key);
    int rc = 0;
    while ((rc = step.Next()) == SQLITE_ROW) {
        const auto* stored = static_cast<const BYTE*>(sqlite3_column_blob(*step, 4));
        const auto storedSize = static_cast<std::size_t>(sqlite3_column_bytes(*step, 4));
        // A file of the first version holds every byte.
        const sqlite3_int64 size = m_version == kSchemaVersion1 ? static_cast<sqlite3_int64>(storedSize)
                                                                : sqlite3_column_int64(*step, 5);
        ValueRow row;
        if (!spare.empty()) {
            row = std::move(spare.back());
            spare.pop_back();
        }
        AssignText(row.name, *step, 1);
        AssignText(row.folded, *step, 2);
        row.type = static_cast<DWORD>(sqlite3_column_int64(*step, 3));
        // Checked before the bytes are made: a damaged size could ask for any amount of memory.
        if (size > static_cast<sqlite3_int64>(kMaxValueDataSize)) {
            return NoteDamage("the value \"" + Utf16ToUtf8(row.name) + "\" is larger than 1 MiB");
        }
        if (size < static_cast<sqlite3_int64>(storedSize)) {
            return NoteDamage("the value \"" + Utf16ToUtf8(row.name) + "\" holds more bytes than its size");
        }
        row.data.assign(stored, stored != nullptr ? stored + storedSize : stored);
        row.data.resize(static_cast<std::size_t>(size));
        if (!CheckValue(row)) {
            return false;
        }
        rows.push_back(std::move(row));
    }
    return rc == SQLITE_DONE;
}

bool Database::FindSubKey(KeyId parent, std::u16string_view folded, std::optional<KeyId>& id) {
    Step step(m_db, m_findSubKey);
    BindId(*step, 1, parent);
    BindText(*step, 2, folded);
    int rc = step.Next();
    id.reset();
    if (rc == SQLITE_ROW) {
        id = sqlite3_column_int64(*step, 0);
        return true;
    }
    return rc == SQLITE_DONE;
}

bool Database::KeyParent(KeyId key, std::optional<KeyId>& parent) {
    Step step(m_db, m_keyParent);
    BindId(*step, 1, key);
    int rc = step.Next();
    parent.reset();
    if (rc == SQLITE_ROW) {
        if (sqlite3_column_type(*step, 0) != SQLITE_NULL) {
            parent = sqlite3_column_int64(*step, 0);
        }
        return true;
    }
    return rc == SQLITE_DONE;
}

bool Database::InsertKey(KeyId parent, std::u16string_view name, std::u16string_view folded,
                         std::uint64_t written, KeyId& id) {
    Step step(m_db, m_insertKey);
    BindId(*step, 1, parent);
    BindText(*step, 2, name);
    BindText(*step, 3, folded);
    sqlite3_bind_int64(*step, 4, static_cast<sqlite3_int64>(written));
    if (!step.Done()) {
        return false;
    }
    id = sqlite3_last_insert_rowid(m_db);
    return true;
}

bool Database::TouchKey(KeyId key, std::uint64_t written) {
    Step step(m_db, m_touchKey);
    BindId(*step, 1, key);
    sqlite3_bind_int64(*step, 2, static_cast<sqlite3_int64>(written));
    return step.Done();
}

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

bool Database::SetValue(KeyId key, std::u16string_view name, std::u16string_view folded, DWORD type,
                        std::span<const BYTE> data) {
    static const BYTE kNoData[1] = {0};
    const void* bytes = data.empty() ? kNoData : data.data();
    const int stored = static_cast<int>(StoredSize(data));
    const auto size = static_cast<sqlite3_int64>(data.size());
    std::optional<KeyId> existing;
    {
        Step find(m_db, m_findValue);
        BindId(*find, 1, key);
        BindText(*find, 2, folded);
        int rc = find.Next();
        if (rc == SQLITE_ROW) {
            existing = sqlite3_column_int64(*find, 0);
        } else if (rc != SQLITE_DONE) {
            return false;
        }
    }
    // Writing a value that exists keeps its name and its place in the order.
    if (existing) {
        Step update(m_db, m_updateValue);
        BindId(*update, 1, *existing);
        sqlite3_bind_int64(*update, 2, type);
        sqlite3_bind_blob(*update, 3, bytes, stored, SQLITE_STATIC);
        sqlite3_bind_int64(*update, 4, size);
        return update.Done();
    }
    Step insert(m_db, m_insertValue);
    BindId(*insert, 1, key);
    BindText(*insert, 2, name);
    BindText(*insert, 3, folded);
    sqlite3_bind_int64(*insert, 4, type);
    sqlite3_bind_blob(*insert, 5, bytes, stored, SQLITE_STATIC);
    sqlite3_bind_int64(*insert, 6, size);
    return insert.Done();
}

bool Database::DeleteValue(KeyId key, std::u16string_view folded, bool& deleted) {
    Step step(m_db, m_deleteValue);
    BindId(*step, 1, key);
    BindText(*step, 2, folded);
    if (!step.Done()) {
        return false;
    }
    deleted = sqlite3_changes(m_db) > 0;
    return true;
}

}  // namespace vnr::registry
