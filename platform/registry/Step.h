// One step of a prepared statement, and the binding and reading of its
// columns: what every part of the database code that runs SQL shares.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "platform/registry/KeyId.h"
#include "platform/registry/Statement.h"

namespace vnr::registry {

inline bool BindId(sqlite3_stmt* stmt, int index, KeyId id) {
    return sqlite3_bind_int64(stmt, index, id) == SQLITE_OK;
}

inline bool BindText(sqlite3_stmt* stmt, int index, std::u16string_view text) {
    static const char16_t kEmpty[] = u"";
    const void* data = text.empty() ? kEmpty : text.data();
    return sqlite3_bind_text16(stmt, index, data, static_cast<int>(text.size() * sizeof(char16_t)),
                               SQLITE_STATIC) == SQLITE_OK;
}

// The text of a column into a string that may already have room for it.
inline void AssignText(std::u16string& into, sqlite3_stmt* stmt, int column) {
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt, column));
    auto bytes = static_cast<std::size_t>(sqlite3_column_bytes16(stmt, column));
    into.assign(text != nullptr ? text : u"", text != nullptr ? bytes / sizeof(char16_t) : 0);
}

// The text of a column, valid until the statement steps on.
inline std::u16string_view ColumnView(sqlite3_stmt* stmt, int column) {
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt, column));
    auto bytes = static_cast<std::size_t>(sqlite3_column_bytes16(stmt, column));
    return text != nullptr ? std::u16string_view(text, bytes / sizeof(char16_t)) : std::u16string_view();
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
