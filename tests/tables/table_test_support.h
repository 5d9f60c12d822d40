// A temporary project directory and small helpers for the table tests.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace lota::tables::testing {

class ProjectDir {
 public:
  explicit ProjectDir(const std::string& inner_name = {}) {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      root_ = base / ("lota-tables-" + std::to_string(rd()) + std::to_string(rd()));
      if (std::filesystem::create_directory(root_)) break;
    }
    dir_ = inner_name.empty() ? root_ : root_ / inner_name;
    std::filesystem::create_directories(dir_);
  }
  ~ProjectDir() {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
  }
  ProjectDir(const ProjectDir&) = delete;
  ProjectDir& operator=(const ProjectDir&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path dir_;
};

// Runs SQL text on a file through a connection of its own; the engine's message on failure.
inline std::string RawExecute(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string message;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    message = sqlite3_errmsg(db);
  } else {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      message = error != nullptr ? error : "error";
    }
    sqlite3_free(error);
  }
  sqlite3_close_v2(db);
  return message;
}

// The first column of the first row of a query, as text ("<null>" for no value, "<none>" when
// there is no row, "<error: …>" when the query fails).
inline std::string RawValue(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string value;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    value = std::string("<error: ") + sqlite3_errmsg(db) + ">";
  } else {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      value = std::string("<error: ") + sqlite3_errmsg(db) + ">";
    } else if (sqlite3_step(statement) != SQLITE_ROW) {
      value = "<none>";
    } else if (sqlite3_column_type(statement, 0) == SQLITE_NULL) {
      value = "<null>";
    } else {
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close_v2(db);
  return value;
}

}  // namespace lota::tables::testing
