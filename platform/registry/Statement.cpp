/*
 * Manages the lifetime of one SQLite statement: preparing releases the previous one first, and Use
 * compiles the stored text only while no statement is held.
 */
#include "platform/registry/Statement.h"

#include <sqlite3.h>

namespace vnr::registry {

Statement::~Statement() {
    Finalize();
}

void Statement::Finalize() {
    // SQLite accepts a null statement here, and clearing the pointer makes repeated calls
    // harmless.
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

bool Statement::Prepare(sqlite3* db, const char* sql) {
    Finalize();
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) == SQLITE_OK;
}

sqlite3_stmt* Statement::Use(sqlite3* db) {
    if (m_stmt == nullptr && m_sql != nullptr) {
        Prepare(db, m_sql);
    }
    return m_stmt;
}

}  // namespace vnr::registry
