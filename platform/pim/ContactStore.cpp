/*
 * Keeps contacts and a send queue in one SQLite file, reached through one connection that m_mutex
 * guards. Open checks or creates the file before anyone gets a store; after that each public
 * operation takes the lock, prepares its own Statement and reports failure by its return value.
 * The SQL texts are built from kColumns, so table layout, parameter numbers and result columns
 * agree by position. Operations that need several statements to agree wrap them in a Transaction,
 * which rolls back unless Commit is reached.
 */
#include "platform/pim/ContactStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "platform/base/PrivateFolder.h"
#include "platform/base/Utf.h"
#include "platform/registry/Storage.h"

namespace vnr::pim {

namespace {

constexpr int kApplicationId = 0x564E5243;  // "VNRC"
// Written to user_version on creation and compared in Open, so a change to the tables needs a new
// number; a file with another number is refused, not converted.
constexpr int kSchemaVersion = 1;

// One column per property, in the order of ContactProperty.
constexpr std::array<const char*, kContactPropertyCount> kColumns = {
    "title",
    "first_name",
    "middle_name",
    "last_name",
    "suffix",
    "job_title",
    "department",
    "company_name",
    "business_telephone_number",
    "business_fax_number",
    "mobile_telephone_number",
    "pager_number",
    "business_address_street",
    "business_address_city",
    "business_address_state",
    "business_address_postal_code",
    "business_address_country",
    "email1_address",
    "web_page",
    "categories",
    "body",
};

// Joins the names with commas and puts the suffix after each one: " TEXT NOT NULL DEFAULT ''"
// yields column definitions for CREATE TABLE, and "" yields the plain list that INSERT and SELECT
// use.
std::string ColumnList(std::string_view suffix) {
    std::string list;
    for (const char* column : kColumns) {
        if (!list.empty()) {
            list += ", ";
        }
        list += column;
        list += suffix;
    }
    return list;
}

// Numbers from 1, as SQLite does: "?1, ?2, ?3" and so on. BindRecord relies on parameter i + 1
// belonging to kColumns[i].
std::string Placeholders() {
    std::string list;
    for (std::size_t i = 1; i <= kColumns.size(); ++i) {
        list += (i == 1 ? "?" : ", ?") + std::to_string(i);
    }
    return list;
}

// A script of several statements, so it has to go through sqlite3_exec; a prepared Statement would
// run just the first. AUTOINCREMENT keeps a seq from being given out again after its row is
// deleted, so an old seq passed to Dequeue cannot hit a later entry. UNIQUE on contact_id is what
// keeps a contact from being queued twice.
const std::string& CreateSql() {
    static const std::string sql = "CREATE TABLE contacts (id INTEGER PRIMARY KEY, " +
                                   ColumnList(" TEXT NOT NULL DEFAULT ''") +
                                   ");"
                                   "CREATE TABLE infrared (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                                   " contact_id INTEGER NOT NULL UNIQUE);"
                                   "PRAGMA application_id = " +
                                   std::to_string(kApplicationId) +
                                   ";"
                                   "PRAGMA user_version = " +
                                   std::to_string(kSchemaVersion) + ";";
    return sql;
}

const std::string& InsertSql() {
    static const std::string sql =
        "INSERT INTO contacts (" + ColumnList("") + ") VALUES (" + Placeholders() + ")";
    return sql;
}

// The columns take the same parameter numbers as in InsertSql, so BindRecord serves both. The id
// comes after them: with 21 columns it is ?22.
const std::string& UpdateSql() {
    static const std::string sql = [] {
        std::string set;
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
            set += (i == 0 ? "" : ", ") + std::string(kColumns[i]) + " = ?" + std::to_string(i + 1);
        }
        return "UPDATE contacts SET " + set + " WHERE id = ?" + std::to_string(kColumns.size() + 1);
    }();
    return sql;
}

const std::string& LoadSql() {
    static const std::string sql = "SELECT " + ColumnList("") + " FROM contacts WHERE id = ?1";
    return sql;
}

// Two columns precede the properties, so a record starts at result column 2 here but at 0 in
// LoadSql. The inner join leaves out a queue row whose contact does not exist.
const std::string& QueueSql() {
    static const std::string sql = "SELECT infrared.seq, contacts.id, " + ColumnList("") +
                                   " FROM infrared JOIN contacts ON contacts.id = infrared.contact_id"
                                   " ORDER BY infrared.seq";
    return sql;
}

// Owns one prepared statement and finalizes it on destruction. Callers test Ok() before binding or
// stepping, because a failed prepare leaves m_stmt null.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(m_stmt); }

    bool Ok() const { return m_stmt != nullptr; }
    bool Bind(int index, std::int64_t value) { return sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK; }
    // The converted string dies when this returns, so SQLITE_TRANSIENT is needed to make SQLite
    // take its own copy. An empty text is bound as '' and not as NULL, which the NOT NULL columns
    // would reject.
    bool Bind(int index, std::u16string_view text) {
        const std::string utf8 = Utf16ToUtf8(text);
        return sqlite3_bind_text(m_stmt, index, utf8.data(), static_cast<int>(utf8.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    }
    bool BindRecord(const ContactRecord& contact) {
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
            if (!Bind(static_cast<int>(i + 1), contact.values[i])) {
                return false;
            }
        }
        return true;
    }
    int Step() { return sqlite3_step(m_stmt); }
    std::int64_t Int(int column) { return sqlite3_column_int64(m_stmt, column); }
    // The text is fetched before its length, because sqlite3_column_bytes then counts the UTF-8
    // form just produced. Converting to a new string matters too: SQLite's pointer is valid only
    // until the next step or finalize.
    std::u16string Text(int column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        const int bytes = sqlite3_column_bytes(m_stmt, column);
        return text == nullptr ? std::u16string()
                               : Utf8ToUtf16(std::string_view(text, static_cast<std::size_t>(bytes)));
    }
    ContactRecord Record(int firstColumn) {
        ContactRecord contact;
        for (std::size_t i = 0; i < kColumns.size(); ++i) {
            contact.values[i] = Text(firstColumn + static_cast<int>(i));
        }
        return contact;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Rolls back on scope exit unless Commit was called, so an early return undoes the statements run
// so far. Check Open() first: if BEGIN failed, later statements would each commit by themselves.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : m_db(db) {
        // IMMEDIATE takes the write lock at once. What is read inside the transaction therefore
        // cannot be changed by another process before the write that depends on it.
        m_open = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (m_open) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    bool Open() const { return m_open; }
    bool Commit() {
        m_open = false;
        return sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3* m_db;
    bool m_open;
};

// Reads the header with a pragma; -1 when the file is not a database.
int PragmaValue(sqlite3* db, const char* pragma) {
    // Also used for a plain count query; any statement whose first row holds one integer will do.
    // The -1 equals neither 0 nor the expected id or version, so in Open an unreadable file ends
    // up refused.
    Statement statement(db, pragma);
    if (!statement.Ok() || statement.Step() != SQLITE_ROW) {
        return -1;
    }
    return static_cast<int>(statement.Int(0));
}

void SetError(std::string* error, const std::string& message) {
    if (error != nullptr) {
        *error = message;
    }
}

}  // namespace

std::shared_ptr<ContactStore> ContactStore::Open(const std::filesystem::path& deviceFolder,
                                                 std::string* error) {
    const std::filesystem::path file = deviceFolder / "contacts.db";
    if (!MakePrivateFolders(deviceFolder)) {
        SetError(error, "cannot make the device folder " + deviceFolder.string());
        return nullptr;
    }
    // Made here so that the file starts with mode 0600: contacts are personal data.
    if (const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) {
        ::close(fd);
    }
    sqlite3* raw = nullptr;
    // There is no SQLITE_OPEN_CREATE, so SQLite never makes the file with a mode of its own.
    // NOMUTEX turns off the connection's internal locking, which is why every use of it after Open
    // must hold m_mutex.
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        // A failed open can still hand back a connection, and that has to be closed as well;
        // closing null does nothing.
        sqlite3_close(raw);
        SetError(error, "cannot open " + file.string());
        return nullptr;
    }
    // From here the store owns the connection, and each early return closes it through the
    // destructor.
    std::shared_ptr<ContactStore> store(new ContactStore(raw));
    // The same wait as the registry's: both are kept by the same programs at once.
    sqlite3_busy_timeout(raw, registry::kBusyTimeoutMs);
    const int applicationId = PragmaValue(raw, "PRAGMA application_id");
    const int tables = PragmaValue(raw, "SELECT count(*) FROM sqlite_master");
    // A file just made above is zero bytes long and reads as id 0 with no tables. A foreign
    // database with id 0 but tables of its own fails this test and is refused below.
    if (applicationId == 0 && tables == 0) {
        Transaction transaction(raw);
        // Another process may have made the tables since the check above.
        if (!transaction.Open() ||
            (PragmaValue(raw, "SELECT count(*) FROM sqlite_master") == 0 &&
             !store->Execute(CreateSql().c_str())) ||
            !transaction.Commit()) {
            SetError(error, "cannot create the contact store in " + file.string());
            return nullptr;
        }
    } else if (applicationId != kApplicationId || PragmaValue(raw, "PRAGMA user_version") != kSchemaVersion) {
        SetError(error, file.string() + " is not a contact store of this device");
        return nullptr;
    }
    // Comes last because switching to WAL writes to the file, which must not happen before it is
    // known to be a contact store. It also cannot be done inside the transaction above.
    if (!store->Execute("PRAGMA journal_mode = WAL")) {
        SetError(error, "cannot open " + file.string());
        return nullptr;
    }
    return store;
}

ContactStore::~ContactStore() {
    sqlite3_close(m_db);
}

// Takes no lock: Open calls it while no other thread can have the store yet.
bool ContactStore::Execute(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<std::int64_t> ContactStore::Insert(const ContactRecord& contact) {
    std::lock_guard lock(m_mutex);
    Statement statement(m_db, InsertSql());
    if (!statement.Ok() || !statement.BindRecord(contact) || statement.Step() != SQLITE_DONE) {
        return std::nullopt;
    }
    // The row id is kept per connection, so it must be read while the lock still keeps other
    // inserts out.
    return sqlite3_last_insert_rowid(m_db);
}

// Overwrites every column, so the caller passes the whole record, not just the changed fields. An
// UPDATE that matches no row also ends in SQLITE_DONE; the change count of 1 is what tells a
// missing id apart.
bool ContactStore::Update(std::int64_t id, const ContactRecord& contact) {
    std::lock_guard lock(m_mutex);
    Statement statement(m_db, UpdateSql());
    return statement.Ok() && statement.BindRecord(contact) &&
           statement.Bind(static_cast<int>(kColumns.size() + 1), id) && statement.Step() == SQLITE_DONE &&
           sqlite3_changes(m_db) == 1;
}

bool ContactStore::Remove(std::int64_t id) {
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    if (!transaction.Open()) {
        return false;
    }
    // Both rows go in one transaction. A queue row left behind could later attach to a different
    // contact, since SQLite may reuse the highest id once it is deleted. An id that matches
    // nothing still gives true.
    Statement unqueue(m_db, "DELETE FROM infrared WHERE contact_id = ?1");
    if (!unqueue.Ok() || !unqueue.Bind(1, id) || unqueue.Step() != SQLITE_DONE) {
        return false;
    }
    Statement remove(m_db, "DELETE FROM contacts WHERE id = ?1");
    if (!remove.Ok() || !remove.Bind(1, id) || remove.Step() != SQLITE_DONE) {
        return false;
    }
    return transaction.Commit();
}

bool ContactStore::QueueForInfrared(std::int64_t id) {
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    if (!transaction.Open()) {
        return false;
    }
    Statement exists(m_db, "SELECT 1 FROM contacts WHERE id = ?1");
    if (!exists.Ok() || !exists.Bind(1, id) || exists.Step() != SQLITE_ROW) {
        return false;
    }
    // For a contact already queued the UNIQUE column makes this a no-op: it keeps its seq, and so
    // its place, and the call still succeeds.
    Statement queue(m_db, "INSERT OR IGNORE INTO infrared (contact_id) VALUES (?1)");
    if (!queue.Ok() || !queue.Bind(1, id) || queue.Step() != SQLITE_DONE) {
        return false;
    }
    return transaction.Commit();
}

bool ContactStore::Dequeue(std::int64_t seq) {
    std::lock_guard lock(m_mutex);
    Statement statement(m_db, "DELETE FROM infrared WHERE seq = ?1");
    return statement.Ok() && statement.Bind(1, seq) && statement.Step() == SQLITE_DONE;
}

// An empty list means there are no contacts; nullopt means the read failed.
std::optional<std::vector<std::int64_t>> ContactStore::ContactIds() {
    std::lock_guard lock(m_mutex);
    Statement statement(m_db, "SELECT id FROM contacts ORDER BY id");
    if (!statement.Ok()) {
        return std::nullopt;
    }
    std::vector<std::int64_t> ids;
    int step;
    while ((step = statement.Step()) == SQLITE_ROW) {
        ids.push_back(statement.Int(0));
    }
    // The loop also ends on an error, so a list cut short is dropped rather than returned as
    // complete.
    if (step != SQLITE_DONE) {
        return std::nullopt;
    }
    return ids;
}

// Gives nullopt both for an id that is not there and for a failed read.
std::optional<ContactRecord> ContactStore::Load(std::int64_t id) {
    std::lock_guard lock(m_mutex);
    Statement statement(m_db, LoadSql());
    if (!statement.Ok() || !statement.Bind(1, id) || statement.Step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return statement.Record(0);
}

// Returns copies and releases the lock, so the caller can call Dequeue while walking the list;
// m_mutex is not recursive.
std::optional<std::vector<ContactStore::QueuedContact>> ContactStore::InfraredQueue() {
    std::lock_guard lock(m_mutex);
    Statement statement(m_db, QueueSql());
    if (!statement.Ok()) {
        return std::nullopt;
    }
    std::vector<QueuedContact> queue;
    int step;
    while ((step = statement.Step()) == SQLITE_ROW) {
        queue.push_back({statement.Int(0), statement.Int(1), statement.Record(2)});
    }
    if (step != SQLITE_DONE) {
        return std::nullopt;
    }
    return queue;
}

}  // namespace vnr::pim
