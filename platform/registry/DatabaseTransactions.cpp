// The transactions of the database: read, write, and the savepoint of one
// call inside a longer write.
#include <sqlite3.h>

#include "platform/registry/Database.h"
#include "platform/registry/ReadOnlyStorage.h"
#include "platform/registry/Schema.h"
#include "platform/registry/SchemaCheck.h"
#include "platform/registry/Step.h"
#include "platform/registry/Storage.h"

namespace vnr::registry {

bool Database::BeginRead() {
    if (!Step(m_db, m_begin).Done()) {
        return false;
    }
    // A file of an older version may have been brought up to date by another program since the last read.
    std::string problem;
    return m_version == schema::kVersion || ReadVersion(m_db, m_version, problem);
}

bool Database::BeginWrite() {
    m_failure.clear();
    if (!m_readOnly.empty()) {
        m_failure = ReadOnlyProblem(m_readOnly);
        return false;
    }
    if (!Step(m_db, m_beginImmediate).Done()) {
        return false;
    }
    if (m_version != schema::kVersion) {
        std::uint32_t found = 0;
        if (!UpgradeSchema(m_db, found, m_failure)) {
            Rollback();
            return false;
        }
        m_versionBeforeUpgrade = found;
        m_version = schema::kVersion;
    }
    return true;
}

bool Database::Commit() {
    if (!Step(m_db, m_commit).Done()) {
        return false;
    }
    m_versionBeforeUpgrade = 0;
    return true;
}

bool Database::TryBeginWrite() {
    if (!m_readOnly.empty()) {
        return false;
    }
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
    if (m_versionBeforeUpgrade != 0) {
        m_version = m_versionBeforeUpgrade;
        m_versionBeforeUpgrade = 0;
    }
}

}  // namespace vnr::registry
