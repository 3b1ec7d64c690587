// A prepared SQLite statement, finalized with its owner. One made with its SQL
// text is prepared when it is first used, so that opening a database prepares
// nothing that the process never runs.
#pragma once

struct sqlite3;
struct sqlite3_stmt;

namespace vnr::registry {

class Statement {
public:
    Statement() = default;
    explicit Statement(const char* sql) : m_sql(sql) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Prepares the SQL text given at construction on first use; nullptr when it cannot be prepared.
    sqlite3_stmt* Use(sqlite3* db);
    // Prepares the given text now.
    bool Prepare(sqlite3* db, const char* sql);
    void Finalize();
    sqlite3_stmt* Get() const { return m_stmt; }

private:
    const char* m_sql = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace vnr::registry
