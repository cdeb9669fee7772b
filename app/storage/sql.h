#pragma once

#include <QString>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// Statement helpers of the local store. Every value reaches SQL through a positional parameter;
// statement texts are constants of this program, never built from what a user, a file or the
// cloud supplied.
namespace mivo::storage::sql {

inline void bindOne(SQLite::Statement& statement, int index, const QString& value) {
    statement.bind(index, value.toStdString());
}
inline void bindOne(SQLite::Statement& statement, int index, std::string_view value) {
    statement.bind(index, std::string(value));
}
inline void bindOne(SQLite::Statement& statement, int index, const char* value) {
    statement.bind(index, value);
}
// Truth values are the integers 1 and 0.
inline void bindOne(SQLite::Statement& statement, int index, bool value) {
    statement.bind(index, value ? 1 : 0);
}
template <typename Integer>
requires(std::is_integral_v<Integer> &&
         !std::is_same_v<Integer, bool>) void bindOne(SQLite::Statement& statement, int index,
                                                      Integer value) {
    statement.bind(index, static_cast<std::int64_t>(value));
}

template <typename... Args>
SQLite::Statement prepare(SQLite::Database& db, const char* text, const Args&... args) {
    SQLite::Statement statement(db, text);
    int index = 0;
    (bindOne(statement, ++index, args), ...);
    return statement;
}

// Runs a statement that returns no rows; answers the number of rows it changed.
template <typename... Args>
int run(SQLite::Database& db, const char* text, const Args&... args) {
    SQLite::Statement statement = prepare(db, text, args...);
    return statement.exec();
}

// The first column of the first row as text (NULL reads as empty), or none without a row.
template <typename... Args>
std::optional<QString> firstText(SQLite::Database& db, const char* text, const Args&... args) {
    SQLite::Statement statement = prepare(db, text, args...);
    if (!statement.executeStep()) {
        return std::nullopt;
    }
    return QString::fromStdString(statement.getColumn(0).getString());
}

} // namespace mivo::storage::sql
