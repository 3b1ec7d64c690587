#include "platform/registry/Statement.h"

#include <sqlite3.h>

namespace vnr::registry {

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

bool Statement::Prepare(sqlite3* db, const char* sql) {
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) == SQLITE_OK;
}

}  // namespace vnr::registry
