// The rules of a field of the project and parameter tables, in one form for both: the CHECK a
// column carries in the schema, the German message for a value that breaks the rule before it is
// stored, and the conversion of values between SQLite and the record.
#pragma once

#include <sqlite3.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tables/project_tables.h"

namespace lota::tables::detail {

// How a value is stored.
enum class StoredKind { kInteger, kFloat, kText };

struct FieldRule {
  std::string_view name;
  StoredKind kind = StoredKind::kFloat;
  bool required = false;
  std::int64_t low = INT_MIN;   // integers: the range of the type
  std::int64_t high = INT_MAX;
  int size = 0;                 // text: the most characters; 0 = no limit
  bool iso_date = false;        // text: an ISO date "yyyy-mm-dd"
  std::optional<double> minimum;
  std::optional<double> maximum;
};

// "<name> IS NULL OR (...)": the type, range, length or date form, and the limits.
std::string CheckSql(const FieldRule& rule);
// The German message for a value that breaks the rule ("Feld <name>: ..."), or nothing.
std::optional<std::string> CheckValue(const FieldRule& rule, const ProjectValue& value);

// The shortest fixed-point text of a number ("10", "0.003", "99999999").
std::string NumberText(double value);

// A value in the form its field stores: integers of a float field become floats, integral floats
// of an integer field become integers.
ProjectValue Normalised(StoredKind kind, ProjectValue value);
ProjectValue ColumnValue(sqlite3_stmt* statement, int column, StoredKind kind);
int BindValue(sqlite3_stmt* statement, int index, const ProjectValue& value);

}  // namespace lota::tables::detail
