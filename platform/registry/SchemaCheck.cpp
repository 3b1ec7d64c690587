/*
 * Decides whether an open SQLite database can serve as a registry, and rewrites the two older
 * layouts into the current one. ReadVersion goes first: the version it accepts picks the table
 * text CheckSchema expects and the rule query CheckPages runs. A check that fails returns false
 * and leaves a phrase without a subject, such as "is damaged (...)". UpgradeSchema reads the
 * version again, then creates the new table, fills it through CopyValues and drops the old one.
 */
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

// Copies every value of the older table into vals3, bytes as they are:
// names as blobs, data without its trailing zeros.
bool CopyValues(sqlite3* db, std::uint32_t version) {
    Statement read;
    Statement copy;
    if (!read.Prepare(db,
                      version == schema::kVersion1 ? schema::kValuesOfVersion1 : schema::kValuesOfVersion2) ||
        !copy.Prepare(db, schema::kCopyValue)) {
        return false;
    }
    // sqlite3_column_blob gives null for an empty blob, and binding a null pointer would store SQL
    // NULL. Pointing at this byte with size 0 keeps an empty name or empty data an empty blob.
    static const BYTE kNoData[1] = {0};
    auto bytesOf = [&](int column) {
        const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(read.Get(), column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(read.Get(), column));
        return std::span<const BYTE>(data != nullptr ? data : kNoData, data != nullptr ? size : 0);
    };
    int rc = 0;
    while ((rc = sqlite3_step(read.Get())) == SQLITE_ROW) {
        // Columns count from 0 and parameters from 1, so column 3 goes to parameter 4. These three
        // keep their SQLite type.
        for (int column : {0, 1, 3}) {
            sqlite3_bind_value(copy.Get(), column + 1, sqlite3_column_value(read.Get(), column));
        }
        const std::span<const BYTE> name = bytesOf(2);
        sqlite3_bind_blob(copy.Get(), 3, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        const std::span<const BYTE> data = bytesOf(4);
        sqlite3_bind_blob(copy.Get(), 5, data.data(), static_cast<int>(schema::StoredSize(data)),
                          SQLITE_TRANSIENT);
        // Version 1 has its size taken from the data before trimming, while version 2 already has
        // it in column 5. Data 01 00 00 00 from version 1 is stored as the single byte 01 with 4
        // as its size.
        if (version == schema::kVersion1) {
            sqlite3_bind_int64(copy.Get(), 6, static_cast<sqlite3_int64>(data.size()));
        } else {
            sqlite3_bind_value(copy.Get(), 6, sqlite3_column_value(read.Get(), 5));
        }
        const bool copied = sqlite3_step(copy.Get()) == SQLITE_DONE;
        // A statement that has been stepped refuses new bindings until it is reset, so this must
        // come before the next row.
        sqlite3_reset(copy.Get());
        if (!copied) {
            return false;
        }
    }
    // Anything but SQLITE_DONE means the read stopped early; false then keeps UpgradeSchema from
    // dropping a table copied only in part.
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
    if (version != schema::kVersion && version != schema::kVersion2 && version != schema::kVersion1) {
        problem = "holds a registry of another version (" + std::to_string(version) + ")";
        return false;
    }
    return true;
}

bool CheckSchema(sqlite3* db, std::uint32_t version, std::string& problem) {
    Statement tables;
    Statement roots;
    bool prepared = tables.Prepare(db,
                                   "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name IN ('keys', "
                                   "'vals', 'vals2', 'vals3') "
                                   "ORDER BY name") &&
                    roots.Prepare(db, "SELECT count(*) FROM keys WHERE id IN (1, 2) AND parent IS NULL");
    if (!prepared) {
        // The low byte is the primary code, also when extended codes are on: 267
        // (SQLITE_CORRUPT_VTAB) & 0xff is 11, SQLITE_CORRUPT.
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
    // A version other than the two older ones is taken as the current one, which relies on
    // ReadVersion having turned unknown numbers away.
    const char* values = version == schema::kVersion1   ? schema::kValuesTableOfVersion1
                         : version == schema::kVersion2 ? schema::kValuesTableOfVersion2
                                                        : schema::kValuesTable;
    // The order by name puts keys before whichever vals table there is. The text must match to the
    // letter, and a file holding both an old and a new values table yields three rows and is
    // refused.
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
    Statement check;
    // With a limit of 1 the check stops at the first fault, so its first row is either ok or that
    // fault.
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
    const char* rules = version == schema::kVersion1   ? schema::kBrokenRulesOfVersion1
                        : version == schema::kVersion2 ? schema::kBrokenRulesOfVersion2
                                                       : schema::kBrokenRules;
    if (!names.Prepare(db, rules) || sqlite3_step(names.Get()) != SQLITE_ROW) {
        problem = "is damaged (" + std::string(sqlite3_errmsg(db)) + ")";
        return false;
    }
    if (sqlite3_column_int64(names.Get(), 0) != 0) {
        problem = "is damaged (it holds names or data that break the registry's rules)";
        return false;
    }
    return true;
}

bool CheckKeyNames(sqlite3* db, std::string& problem) {
    Statement names;
    if (!names.Prepare(db, schema::kBrokenKeyNames) || sqlite3_step(names.Get()) != SQLITE_ROW) {
        problem = "is damaged (" + std::string(sqlite3_errmsg(db)) + ")";
        return false;
    }
    if (sqlite3_column_int64(names.Get(), 0) != 0) {
        problem = "is damaged (it holds a key name that breaks the registry's rules)";
        return false;
    }
    return true;
}

// CheckPages does not count itself; whoever runs it has to call this.
void CountPageCheck() {
    g_pageChecks.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t PageChecksMade() {
    return g_pageChecks.load(std::memory_order_relaxed);
}

bool UpgradeSchema(sqlite3* db, std::uint32_t& found, std::string& failure) {
    // The write lock held now tells the version for sure.
    if (!ReadVersion(db, found, failure)) {
        return false;
    }
    // The chain stops at the first step that fails, so the old table is dropped only after every
    // row has been copied. Nothing is rolled back here: after false, the transaction may hold a
    // half-made upgrade that the caller must not commit. A file already at kVersion skips all of
    // it and counts as success.
    if (found != schema::kVersion && !(Exec(db, schema::kValuesTable) && CopyValues(db, found) &&
                                       Exec(db, found == schema::kVersion1 ? schema::kDropValuesOfVersion1
                                                                           : schema::kDropValuesOfVersion2) &&
                                       Exec(db, schema::kUpgradeKeys))) {
        failure = "it cannot be brought up to this version of the registry (" +
                  std::string(sqlite3_errmsg(db)) + ")";
        return false;
    }
    return true;
}

}  // namespace vnr::registry
