#include "platform/registry/Database.h"

#include <sqlite3.h>

#include "platform/registry/HeaderCheck.h"
#include "platform/registry/PageCheckStamp.h"
#include "platform/registry/PageChecksums.h"
#include "platform/registry/ReadOnlyStorage.h"
#include "platform/registry/RegistryFileMaker.h"
#include "platform/registry/Schema.h"
#include "platform/registry/SchemaCheck.h"
#include "platform/registry/Storage.h"

namespace vnr::registry {

namespace {

std::string Refusal(const std::filesystem::path& file, const std::string& problem) {
    return "registry: " + file.string() + " " + problem + "; the file was left as it is";
}

// Set before SQLite's first use in the process, while it has one thread:
// page cache lines are allocated one by one as pages are read, instead of a
// first block of twenty per connection, which was written through (a page
// fault each) before the first page was read.
// Nor does SQLite count its memory, which took a lock at every allocation.
[[maybe_unused]] const bool g_pageCacheConfigured =
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK &&
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
// Then every connection of the process goes through the page checksums.
[[maybe_unused]] const bool g_pageChecksums = InstallPageChecksums();

}  // namespace

Database::Database(sqlite3* db)
    : m_db(db),
      m_subTree(schema::kSubTree),
      m_deleteTreeValues(schema::kDeleteTreeValues),
      m_deleteTreeKeys(schema::kDeleteTreeKeys) {}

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
    return {&m_begin,       &m_beginImmediate,   &m_commit,           &m_rollback,        &m_keyWritten,
            &m_subKeys,     &m_values,           &m_findSubKey,       &m_keyParent,       &m_insertKey,
            &m_touchKey,    &m_deleteTreeValues, &m_deleteTreeKeys,   &m_keyValues,       &m_insertValue,
            &m_updateValue, &m_deleteValue,      &m_subTree,          &m_savepoint,       &m_release,
            &m_rollbackTo,  &m_dataVersion,      &m_valuesOfVersion1, &m_valuesOfVersion2};
}

std::string Database::LastError() const {
    if (!m_damage.empty()) {
        return m_damage;
    }
    if (m_db != nullptr && sqlite3_extended_errcode(m_db) == SQLITE_IOERR_DATA) {
        return LastChecksumFailure();
    }
    if (!m_failure.empty()) {
        return m_failure;
    }
    return m_db != nullptr ? sqlite3_errmsg(m_db) : "no database";
}

bool Database::AddPageChecksums() {
    // VACUUM writes every page again, each with the reserved bytes asked for
    // and its checksum in them; the checkpoint puts them in the file itself.
    // Another program writing at the moment only puts it off to the next open.
    int reserve = kChecksumBytes;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve) != SQLITE_OK) {
        return false;
    }
    sqlite3_busy_timeout(m_db, 0);
    const bool added = Exec("VACUUM");
    Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    return added;
}

std::string Database::IntegrityCheck() {
    Statement check;
    if (!check.Prepare(m_db, "PRAGMA integrity_check")) {
        return LastError();
    }
    std::string found;
    int rc = 0;
    while ((rc = sqlite3_step(check.Get())) == SQLITE_ROW) {
        const auto* line = reinterpret_cast<const char*>(sqlite3_column_text(check.Get(), 0));
        const std::string text = line != nullptr ? line : "";
        if (text != "ok") {
            found += text + "\n";
        }
    }
    if (rc != SQLITE_DONE) {
        found += LastError() + "\n";
    }
    return found;
}

bool Database::Exec(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

namespace {

bool CheckWhole(sqlite3* db, std::uint32_t version, bool checksums, std::string& problem) {
    CountPageCheck();
    return checksums ? CheckEveryPage(db, problem) && CheckKeyNames(db, problem)
                     : CheckPages(db, version, problem);
}

}  // namespace

std::unique_ptr<Database> Database::Open(const std::filesystem::path& file, std::string& message,
                                         bool& busy) {
    busy = false;
    std::string problem;
    FileState state;
    if (!CheckHeader(file, problem, state)) {
        message = Refusal(file, problem);
        return nullptr;
    }
    // Storage this process cannot write is read as it is: listed, shown and
    // exported, while every write is refused as read-only, never as damage.
    const std::string readOnly = WhyReadOnly(file);
    SqliteOpening opening{file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX};
    if (!readOnly.empty()) {
        opening = ReadOnlyOpening(file, state.logPending);
    }
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(opening.name.c_str(), &handle, opening.flags, nullptr);
    std::unique_ptr<Database> db(new Database(handle));
    if (rc == SQLITE_OK && !readOnly.empty() && !state.logPending && (opening.flags & SQLITE_OPEN_URI) == 0 &&
        !db->Exec("SELECT count(*) FROM sqlite_schema")) {
        // An index of the log beside it that SQLite cannot use here, and nothing in the log.
        opening = UnchangingOpening(file);
        db.reset();
        handle = nullptr;
        rc = sqlite3_open_v2(opening.name.c_str(), &handle, opening.flags, nullptr);
        db.reset(new Database(handle));
    }
    if (rc != SQLITE_OK) {
        message = Refusal(file, std::string("cannot be opened (") + sqlite3_errstr(rc) + ")");
        return nullptr;
    }
    db->m_readOnly = readOnly;
    // Until the file has passed, closing must not checkpoint into it.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    // Damaged pages anywhere are found before the first write, which would
    // otherwise be checkpointed into the damaged file. With page checksums,
    // reading every page of the file once is the check (the log is looked at
    // whole when SQLite recovers it); a file of an older build without them
    // is checked by SQLite's own look at its pages and rows. Either reads the
    // whole file, so a file found whole before and unchanged since is not
    // read again; a file with writes in its log is always checked.
    // The stamp speaks for the file that was looked at only while the path
    // still names it: a file put in its place since SQLite opened it is
    // another, and is checked.
    const bool unchanged = !state.logPending && SameFile(file, state.info) && StampMatches(file, state.info);
    // The version is asked of SQLite: an upgrade still in the log is not in the file's header yet.
    // One read transaction, so that another program's upgrade cannot land between the two looks.
    std::uint32_t version = 0;
    if (!db->Exec("BEGIN") || !ReadVersion(handle, version, problem) ||
        !CheckSchema(handle, version, problem) ||
        (!unchanged && !CheckWhole(handle, version, state.reserve == kChecksumBytes, problem)) ||
        !db->Exec("COMMIT")) {
        int code = sqlite3_errcode(handle) & 0xff;
        if (sqlite3_extended_errcode(handle) == SQLITE_IOERR_DATA) {
            problem = "is damaged (" + LastChecksumFailure() + ")";
        }
        // What read-only storage keeps SQLite from (making the log's index) is not damage.
        if (!readOnly.empty() && (code == SQLITE_CANTOPEN || code == SQLITE_READONLY)) {
            message = Refusal(file, "cannot be read here, where " + ReadOnlyProblem(readOnly) +
                                        ", since its log holds writes (" + db->LastError() + ")");
            return nullptr;
        }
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
            "PRAGMA synchronous = FULL; PRAGMA journal_size_limit = 67108864; PRAGMA cell_size_check = ON; "
            "PRAGMA temp_store = MEMORY")) {
        message = Refusal(file, "cannot be used (" + db->LastError() + ")");
        return nullptr;
    }
    db->m_version = version;
    db->m_names = state.names;
    // A registry of this layout made without page checksums gets them now;
    // one of an older layout at the first open after the upgrade its first
    // write makes (a command that only reads leaves such a file as it is).
    if (readOnly.empty() && state.reserve != kChecksumBytes && version == schema::kVersion) {
        db->AddPageChecksums();
    }
    int persist = 1;
    sqlite3_file_control(handle, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    if (readOnly.empty() && version == schema::kVersion && !unchanged && !state.logPending &&
        Settled(state.info) && SameFile(file, state.info)) {
        WriteStamp(file, state.info);
    }
    return db;
}

std::uint64_t Database::PageChecks() {
    return PageChecksMade();
}

bool Database::Create(const std::filesystem::path& file, std::string& message) {
    return MakeRegistryFile(file, message);
}

void Database::RemoveLeftovers(const std::filesystem::path& file) {
    RemoveMakerLeftovers(file);
}

bool Database::Damaged() const {
    const int code = m_db != nullptr ? sqlite3_errcode(m_db) & 0xff : SQLITE_OK;
    return !m_damage.empty() || code == SQLITE_CORRUPT || code == SQLITE_NOTADB ||
           (m_db != nullptr && sqlite3_extended_errcode(m_db) == SQLITE_IOERR_DATA);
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

}  // namespace vnr::registry
