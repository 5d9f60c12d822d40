// Binding a row's members to the parameters of an insert, and reading a result row back into
// a row struct. Every value goes through sqlite3_bind_*; nothing is pasted into SQL text.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>

#include "text/encoding.h"
#include "row_fields.h"
#include "sqlite_support.h"
#include "tables/result_tables.h"

namespace lota::tables::detail {

struct BindContext {
  sqlite3_stmt* statement;
  const TableDescriptor& table;
  std::int32_t id;  // of the row, for messages
  std::string& error;
};

inline std::string RowWhat(const BindContext& c) {
  return std::string(c.table.file_name) + ": Zeile mit ID " + std::to_string(c.id);
}

inline bool BindChecked(const BindContext& c, int rc) {
  if (rc == SQLITE_OK) return true;
  c.error = RowWhat(c) + ": " + EngineMessage(sqlite3_db_handle(c.statement));
  return false;
}

inline bool BindValue(const BindContext& c, int index, const FieldDescriptor&, std::int32_t value) {
  return BindChecked(c, sqlite3_bind_int(c.statement, index, value));
}

inline bool BindValue(const BindContext& c, int index, const FieldDescriptor&, double value) {
  if (std::isnan(value)) return BindChecked(c, sqlite3_bind_null(c.statement, index));
  return BindChecked(c, sqlite3_bind_double(c.statement, index, value));
}

inline bool BindValue(const BindContext& c, int index, const FieldDescriptor&, bool value) {
  return BindChecked(c, sqlite3_bind_int(c.statement, index, value ? 1 : 0));
}

inline bool BindValue(const BindContext& c, int index, const FieldDescriptor& field,
                      const std::string& value) {
  if (field.type == FieldType::kDateTime) {
    if (value.empty()) return BindChecked(c, sqlite3_bind_null(c.statement, index));
    if (!IsIsoDateTime(value)) {
      c.error = RowWhat(c) + ": " + std::string(field.name) + " \"" + value +
                "\" ist kein Zeitpunkt der Form JJJJ-MM-TTThh:mm:ss";
      return false;
    }
  } else if (Utf8Length(value) > static_cast<std::size_t>(field.size)) {
    c.error = RowWhat(c) + ": " + std::string(field.name) + " \"" + value + "\" hat mehr als " +
              std::to_string(field.size) + " Zeichen";
    return false;
  }
  if (value.size() > static_cast<std::size_t>(INT_MAX)) {
    c.error = RowWhat(c) + ": " + std::string(field.name) + " ist zu lang";
    return false;
  }
  // The row outlives the step that uses the binding. A text without a NUL byte inside is bound
  // as the NUL-terminated string it is (length -1): the engine then knows the terminator is
  // there and need not copy the text to add one when a constraint looks at it.
  const bool terminated = std::char_traits<char>::length(value.c_str()) == value.size();
  return BindChecked(c, sqlite3_bind_text(c.statement, index, value.c_str(),
                                          terminated ? -1 : static_cast<int>(value.size()),
                                          SQLITE_STATIC));
}

// Whether a value passes the checks of the binding and of the table's schema as they are: then
// the engine stores its row unless the row's ID is taken or the engine fails as a whole. A text
// that is not valid UTF-8 or holds a NUL byte does not count: the engine's length() counts such
// text its own way.
inline bool PassesEveryCheck(const FieldDescriptor& field, const std::string& value) {
  if (value.size() > static_cast<std::size_t>(INT_MAX)) return false;
  if (field.type == FieldType::kDateTime) return value.empty() || IsIsoDateTime(value);
  if (std::char_traits<char>::length(value.c_str()) != value.size()) return false;
  if (!IsAscii(value) && !IsValidUtf8(value)) return false;
  return Utf8Length(value) <= static_cast<std::size_t>(field.size);
}
template <class Value>
bool PassesEveryCheck(const FieldDescriptor&, const Value&) {
  return true;  // numbers and flags: every value of the member's type fits its field
}
template <class Row>
bool PassesEveryCheck(const Row& row) {
  const TableDescriptor& table = Describe(RowTable<Row>::kId);
  const auto members = FieldsOf(row);
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (PassesEveryCheck(table.fields[I], std::get<I>(members)) && ...);
  }(std::make_index_sequence<std::tuple_size_v<decltype(members)>>{});
}

// Binds every member of `row` to the parameters 1 … n of `statement`, in field order.
template <class Row>
bool BindRow(sqlite3_stmt* statement, const Row& row, std::string& error) {
  const TableDescriptor& table = Describe(RowTable<Row>::kId);
  const auto members = FieldsOf(row);
  const BindContext context{statement, table, std::get<0>(members), error};
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (BindValue(context, static_cast<int>(I) + 1, table.fields[I], std::get<I>(members)) &&
            ...);
  }(std::make_index_sequence<std::tuple_size_v<decltype(members)>>{});
}

inline void ReadValue(sqlite3_stmt* statement, int column, std::int32_t& value) {
  const sqlite3_int64 v = sqlite3_column_int64(statement, column);  // NULL reads as 0
  value = (v < INT32_MIN || v > INT32_MAX) ? 0 : static_cast<std::int32_t>(v);
}

inline void ReadValue(sqlite3_stmt* statement, int column, double& value) {
  value = sqlite3_column_type(statement, column) == SQLITE_NULL
              ? std::numeric_limits<double>::quiet_NaN()
              : sqlite3_column_double(statement, column);
}

inline void ReadValue(sqlite3_stmt* statement, int column, bool& value) {
  value = sqlite3_column_int64(statement, column) != 0;
}

inline void ReadValue(sqlite3_stmt* statement, int column, std::string& value) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  const int bytes = sqlite3_column_bytes(statement, column);
  if (text == nullptr || bytes <= 0) {
    value.clear();
  } else {
    value.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
  }
}

// Reads the current result row (columns in field order) into `row`.
template <class Row>
void ReadRow(sqlite3_stmt* statement, Row& row) {
  auto members = FieldsOf(row);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (ReadValue(statement, static_cast<int>(I), std::get<I>(members)), ...);
  }(std::make_index_sequence<std::tuple_size_v<decltype(members)>>{});
}

}  // namespace lota::tables::detail
