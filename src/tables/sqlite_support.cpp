/*
 * Implements the checked SQLite helpers declared in sqlite_support.h: opening a connection with
 * extended result codes, a busy timeout and double-quoted string literals turned off, preparing
 * and running SQL, closing, and looking up a table by name. Each helper returns false on failure
 * and writes into `error` a message made of the caller's `what` and the engine's own text, through
 * Failure and EngineMessage. Handles live in the Database and Statement unique_ptrs, so every
 * early return releases them. CloseDatabase expects all statements of the connection to be
 * finalized first.
 */
#include "sqlite_support.h"

#include <climits>
#include <cstdlib>

#include "tables/table_descriptions.h"

namespace lota::tables::detail {

std::string EngineMessage(sqlite3* db) {
  // sqlite3_open_v2 leaves a null handle only when it could not allocate the connection, hence
  // this text.
  if (db == nullptr) return "out of memory";
  const char* message = sqlite3_errmsg(db);
  return message != nullptr ? message : "unknown error";
}

int BusyTimeoutMilliseconds() {
  const char* text = std::getenv("LOTA_TABLES_BUSY_TIMEOUT_MS");
  // An unset or empty variable keeps the default of five seconds.
  if (text == nullptr || *text == '\0') return kBusyTimeoutMilliseconds;
  char* end = nullptr;
  const long ms = std::strtol(text, &end, 10);
  // The whole text must be a number: "250" gives 250, "250ms" stops strtol at 'm' and falls back
  // to the default, and "-1" is rejected. A wait of 0 turns the busy wait off.
  if (*end != '\0' || ms < 0 || ms > INT_MAX) return kBusyTimeoutMilliseconds;
  return static_cast<int>(ms);
}

std::string Failure(std::string_view what, sqlite3* db) {
  return std::string(what) + ": " + EngineMessage(db);
}

bool OpenDatabase(const std::filesystem::path& path, int flags, Database& db,
                  std::string_view what, std::string& error) {
  sqlite3* raw = nullptr;
  // A connection of this library is used by one thread at a time: no mutex of its own.
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  db.reset(raw);  // a handle comes back even on failure and must be closed
  if (rc != SQLITE_OK) {
    // The message is read from raw while db still owns it; the reset below then closes the
    // connection.
    error = Failure(what, raw);
    db.reset();
    return false;
  }
  // A double-quoted name that is no column must fail ("no such column") instead of reading as a
  // text constant: otherwise a table lacking a field would read as one holding the field's name.
  if (sqlite3_extended_result_codes(raw, 1) != SQLITE_OK ||
      sqlite3_busy_timeout(raw, BusyTimeoutMilliseconds()) != SQLITE_OK ||
      sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DML, 0, nullptr) != SQLITE_OK ||
      sqlite3_db_config(raw, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr) != SQLITE_OK) {
    // If any of the four settings fails, the connection is closed, so a caller never holds one
    // without the timeout or with double-quoted literals on.
    error = Failure(what, raw);
    db.reset();
    return false;
  }
  return true;
}

bool Prepare(sqlite3* db, const std::string& sql, Statement& statement, std::string_view what,
             std::string& error) {
  sqlite3_stmt* raw = nullptr;
  // sqlite3_prepare_v2 takes the byte count as an int, so a longer text cannot be passed.
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) {
    error = std::string(what) + ": statement too long";
    return false;
  }
  // The tail pointer is null, so only the first statement in `sql` is compiled; any text after it
  // is ignored.
  const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  statement.reset(raw);
  // raw stays null with SQLITE_OK when the text holds no statement, only whitespace or a comment;
  // that case is also reported as a failure.
  if (rc != SQLITE_OK || raw == nullptr) {
    error = Failure(what, db);
    statement.reset();
    return false;
  }
  return true;
}

bool Execute(sqlite3* db, const std::string& sql, std::string_view what, std::string& error) {
  char* message = nullptr;
  // sqlite3_exec runs each statement of the text in turn and stops at the first error.
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // The engine allocates this message, and it must be released with sqlite3_free, which accepts
    // null.
    error = std::string(what) + ": " + (message != nullptr ? message : EngineMessage(db));
    sqlite3_free(message);
    return false;
  }
  return true;
}

bool CloseDatabase(Database& db, std::string_view what, std::string& error) {
  if (!db) return true;
  // Released first so that the unique_ptr's deleter does not close the handle a second time.
  sqlite3* raw = db.release();
  // A plain close returns SQLITE_BUSY and leaves the connection open while a statement is not
  // finalized.
  if (sqlite3_close(raw) != SQLITE_OK) {
    error = Failure(what, raw);
    sqlite3_close_v2(raw);  // closes once the last statement is gone
    return false;
  }
  return true;
}

bool HasTable(sqlite3* db, std::string_view schema, std::string_view table, bool& found,
              std::string_view what, std::string& error) {
  // Cleared first, so it reads false on every failure path.
  found = false;
  Statement query;
  // The schema name is an identifier and cannot be bound, so it is quoted; the type and table name
  // go in as parameters. NOCASE makes "kootable" find KooTABLE, as the engine's own name lookup
  // does.
  const std::string sql = "SELECT 1 FROM " + QuoteIdentifier(schema) +
                          ".sqlite_schema WHERE type = ?1 AND name = ?2 COLLATE NOCASE";
  if (!Prepare(db, sql, query, what, error)) return false;
  if (sqlite3_bind_text(query.get(), 1, "table", -1, SQLITE_STATIC) != SQLITE_OK ||
      sqlite3_bind_text(query.get(), 2, table.data(), static_cast<int>(table.size()),
                        SQLITE_STATIC) != SQLITE_OK) {
    error = Failure(what, db);
    return false;
  }
  // One step is enough, since any row means a match.
  const int rc = sqlite3_step(query.get());
  if (rc == SQLITE_ROW) {
    found = true;
    return true;
  }
  if (rc == SQLITE_DONE) return true;
  error = Failure(what, db);
  return false;
}

}  // namespace lota::tables::detail
