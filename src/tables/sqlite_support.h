// Small owning wrappers and checked helpers over the SQLite C API.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace lota::tables::detail {

struct DatabaseCloser {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// How long a connection waits for a table file another program holds locked.
inline constexpr int kBusyTimeoutMilliseconds = 5000;
// The wait in effect: kBusyTimeoutMilliseconds, or the milliseconds of the environment variable
// LOTA_TABLES_BUSY_TIMEOUT_MS (a hook for tests, which need not wait five seconds each time).
int BusyTimeoutMilliseconds();

// The state codes kept in a table file's user_version.
inline constexpr int kStateAwaitingRows = 1;
inline constexpr int kStateComplete = 2;

// The engine's message for the last failure on `db` ("out of memory" without a connection).
std::string EngineMessage(sqlite3* db);

// "<what>: <engine message>", the form of every message of this library.
std::string Failure(std::string_view what, sqlite3* db);

// Opens a database file with the given flags and the busy timeout; on failure false with a
// message that starts with `what`.
bool OpenDatabase(const std::filesystem::path& path, int flags, Database& db,
                  std::string_view what, std::string& error);

// Prepares one statement.
bool Prepare(sqlite3* db, const std::string& sql, Statement& statement, std::string_view what,
             std::string& error);

// Runs SQL text that carries no values (schema, transaction control, pragmas with constants).
bool Execute(sqlite3* db, const std::string& sql, std::string_view what, std::string& error);

// Closes a connection whose statements are all finalized; false with a message on failure.
bool CloseDatabase(Database& db, std::string_view what, std::string& error);

// True when the schema `schema` of `db` holds a table named `table` (without regard to case).
bool HasTable(sqlite3* db, std::string_view schema, std::string_view table, bool& found,
              std::string_view what, std::string& error);

}  // namespace lota::tables::detail
