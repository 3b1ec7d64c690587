// One step of a prepared statement, and the binding of a key's id: what
// every part of the database code that runs SQL shares. Names are bound
// and read through StoredName.
#pragma once

#include <sqlite3.h>

#include "platform/registry/KeyId.h"
#include "platform/registry/Statement.h"

namespace vnr::registry {

inline bool BindId(sqlite3_stmt* stmt, int index, KeyId id) {
    return sqlite3_bind_int64(stmt, index, id) == SQLITE_OK;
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

}  // namespace vnr::registry
