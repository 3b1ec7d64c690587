// A prepared SQLite statement, finalized with its owner.
#pragma once

struct sqlite3;
struct sqlite3_stmt;

namespace vnr::registry {

class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool Prepare(sqlite3* db, const char* sql);
    // Drops the statement without finalizing it (after fork, in the child).
    void Abandon() { m_stmt = nullptr; }
    sqlite3_stmt* Get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace vnr::registry
