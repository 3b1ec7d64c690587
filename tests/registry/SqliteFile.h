// A registry's file as other tools see it: its bytes, and SQL run on it with
// a connection of the test's own.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vnr::registry::test {

inline std::vector<char> FileBytes(const std::filesystem::path& file) {
    if (!std::filesystem::is_regular_file(file)) {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs SQL on a file with a connection of the test's own; returns the first column of the first row.
inline std::string Query(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    std::string result = "(failed)";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(stmt, 0);
                result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
            } else if (rc == SQLITE_DONE) {
                result.clear();
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

// Runs SQL on a file (made when missing) and says whether all of it ran.
inline bool MakeSqlite(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    const bool ran = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ran;
}

}  // namespace vnr::registry::test
