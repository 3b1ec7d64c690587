#include "platform/registry/SchemaCheck.h"

#include <sqlite3.h>

#include <atomic>
#include <span>
#include <vector>

#include "platform/registry/Schema.h"
#include "platform/registry/Statement.h"

namespace vnr::registry {

namespace {

std::atomic<std::uint64_t> g_pageChecks{0};

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool CopyValuesOfVersion1(sqlite3* db) {
    Statement read;
    Statement copy;
    if (!read.Prepare(db, schema::kValuesOfVersion1) || !copy.Prepare(db, schema::kCopyValue)) {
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
        sqlite3_bind_blob(copy.Get(), 6, bytes.data(), static_cast<int>(schema::StoredSize(bytes)),
                          SQLITE_STATIC);
        sqlite3_bind_int64(copy.Get(), 7, static_cast<sqlite3_int64>(size));
        const bool copied = sqlite3_step(copy.Get()) == SQLITE_DONE;
        sqlite3_reset(copy.Get());
        if (!copied) {
            return false;
        }
    }
    return rc == SQLITE_DONE;
}

}  // namespace

bool ReadVersion(sqlite3* db, std::uint32_t& version, std::string& problem) {
    Statement pragma;
    if (!pragma.Prepare(db, "PRAGMA user_version") || sqlite3_step(pragma.Get()) != SQLITE_ROW) {
        problem = "is damaged (" + std::string(sqlite3_errmsg(db)) + ")";
        return false;
    }
    version = static_cast<std::uint32_t>(sqlite3_column_int64(pragma.Get(), 0));
    if (version != schema::kVersion && version != schema::kVersion1) {
        problem = "holds a registry of another version (" + std::to_string(version) + ")";
        return false;
    }
    return true;
}

bool CheckSchema(sqlite3* db, std::uint32_t version, std::string& problem) {
    Statement tables;
    Statement roots;
    bool prepared =
        tables.Prepare(
            db,
            "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name IN ('keys', 'vals', 'vals2') "
            "ORDER BY name") &&
        roots.Prepare(db, "SELECT count(*) FROM keys WHERE id IN (1, 2) AND parent IS NULL");
    if (!prepared) {
        int code = sqlite3_errcode(db) & 0xff;
        problem = (code == SQLITE_CORRUPT || code == SQLITE_NOTADB ? "is damaged ("
                                                                   : "is not a registry database (") +
                  std::string(sqlite3_errmsg(db)) + ")";
        return false;
    }
    std::vector<std::string> found;
    int rc = 0;
    while ((rc = sqlite3_step(tables.Get())) == SQLITE_ROW) {
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(tables.Get(), 0));
        found.emplace_back(sql != nullptr ? sql : "");
    }
    if (rc != SQLITE_DONE) {
        problem = "is damaged (" + std::string(sqlite3_errmsg(db)) + ")";
        return false;
    }
    const char* values = version == schema::kVersion1 ? schema::kValuesTableOfVersion1 : schema::kValuesTable;
    if (found.size() != 2 || found[0] != schema::kKeysTable || found[1] != values) {
        problem = "is not a registry database (its tables are not a registry's)";
        return false;
    }
    rc = sqlite3_step(roots.Get());
    if (rc != SQLITE_ROW) {
        problem = "is damaged (" + std::string(sqlite3_errmsg(db)) + ")";
        return false;
    }
    if (sqlite3_column_int(roots.Get(), 0) != 2) {
        problem = "is damaged (its root keys are missing)";
        return false;
    }
    return true;
}

bool CheckPages(sqlite3* db, std::uint32_t version, std::string& problem) {
    g_pageChecks.fetch_add(1, std::memory_order_relaxed);
    Statement check;
    if (!check.Prepare(db, "PRAGMA quick_check(1)")) {
        problem = "is damaged (" + std::string(sqlite3_errmsg(db)) + ")";
        return false;
    }
    const int rc = sqlite3_step(check.Get());
    if (rc != SQLITE_ROW) {
        problem = "is damaged (" + std::string(sqlite3_errmsg(db)) + ")";
        return false;
    }
    const auto* result = reinterpret_cast<const char*>(sqlite3_column_text(check.Get(), 0));
    const std::string verdict = result != nullptr ? result : "";
    if (verdict != "ok") {
        problem = "is damaged (" + verdict + ")";
        return false;
    }
    Statement names;
    if (!names.Prepare(
            db, version == schema::kVersion1 ? schema::kBrokenRulesOfVersion1 : schema::kBrokenRules) ||
        sqlite3_step(names.Get()) != SQLITE_ROW) {
        problem = "is damaged (" + std::string(sqlite3_errmsg(db)) + ")";
        return false;
    }
    if (sqlite3_column_int64(names.Get(), 0) != 0) {
        problem = "is damaged (it holds names or data that break the registry's rules)";
        return false;
    }
    return true;
}

std::uint64_t PageChecksMade() {
    return g_pageChecks.load(std::memory_order_relaxed);
}

bool UpgradeSchema(sqlite3* db, bool& upgraded, std::string& failure) {
    upgraded = false;
    // The write lock held now tells the version for sure.
    std::uint32_t version = 0;
    if (!ReadVersion(db, version, failure)) {
        return false;
    }
    if (version == schema::kVersion1 &&
        !(Exec(db, schema::kValuesTable) && CopyValuesOfVersion1(db) &&
          Exec(db, schema::kDropValuesOfVersion1) && Exec(db, schema::kLoadIndexes))) {
        failure = "it cannot be brought up to this version of the registry (" +
                  std::string(sqlite3_errmsg(db)) + ")";
        return false;
    }
    upgraded = version == schema::kVersion1;
    return true;
}

}  // namespace vnr::registry
