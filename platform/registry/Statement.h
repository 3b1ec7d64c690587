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
    // Forgets the statement once its owner has finalized it.
    void Abandon() { m_stmt = nullptr; }
    sqlite3_stmt* Get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace vnr::registry
