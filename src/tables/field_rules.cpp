/*
 * Turns a FieldRule into the SQL CHECK text of its column, and into a test of one ProjectValue
 * with a German message for the user. It also moves ProjectValue values into and out of SQLite
 * statements. CheckSql and CheckValue apply similar tests: storage type, integer range, text
 * length, date and optional minimum and maximum. ColumnValue reads a cell and passes it through
 * Normalised so it fits the column's kind. BindValue writes each alternative with its matching
 * sqlite3_bind call, and anything else as null.
 */
#include "field_rules.h"

#include <charconv>
#include <cmath>

#include "tables/table_descriptions.h"
#include "text/encoding.h"

namespace lota::tables::detail {

std::string NumberText(double value) {
  char text[400];  // the fixed form of any double fits
  // Without a precision, chars_format::fixed writes the shortest digits that read back to the same
  // value, with no exponent. For example, 0.5 gives "0.5".
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

std::string CheckSql(const FieldRule& rule) {
  const std::string name = QuoteIdentifier(rule.name);
  std::string check;
  switch (rule.kind) {
    case StoredKind::kInteger:
      // Requires the integer storage class, so a stored real such as 3.0 fails even inside
      // low…high; BETWEEN is inclusive.
      check = "typeof(" + name + ") = 'integer' AND " + name + " BETWEEN " +
              std::to_string(rule.low) + " AND " + std::to_string(rule.high);
      break;
    // A float column also admits stored integers; Normalised turns them into doubles on reading.
    case StoredKind::kFloat: check = "typeof(" + name + ") IN ('real', 'integer')"; break;
    case StoredKind::kText:
      check = "typeof(" + name + ") = 'text'";
      if (rule.size > 0) check += " AND length(" + name + ") <= " + std::to_string(rule.size);
      if (rule.iso_date) {
        // The GLOB checks only the shape of the date, so '2024-19-39' passes here. CheckValue
        // tests the date itself with DateFromIso.
        check += " AND " + name + " GLOB '[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]'";
      }
      break;
  }
  if (rule.minimum) check += " AND " + name + " >= " + NumberText(*rule.minimum);
  if (rule.maximum) check += " AND " + name + " <= " + NumberText(*rule.maximum);
  // NULL always passes the column check, whatever rule.required says; required is enforced only by
  // CheckValue.
  return name + " IS NULL OR (" + check + ")";
}

std::optional<std::string> CheckValue(const FieldRule& rule, const ProjectValue& value) {
  const std::string prefix = "Feld " + std::string(rule.name) + ": ";
  // An empty value fails only a required rule; no other test runs on it.
  if (std::holds_alternative<std::monostate>(value)) {
    if (rule.required) return prefix + "ein Wert ist erforderlich.";
    return std::nullopt;
  }
  double number = 0.0;
  switch (rule.kind) {
    case StoredKind::kInteger: {
      const auto* i64 = std::get_if<std::int64_t>(&value);
      if (i64 == nullptr) return prefix + "eine ganze Zahl ist erforderlich.";
      if (*i64 < rule.low || *i64 > rule.high) {
        return prefix + "der Wert liegt außerhalb des Bereichs.";
      }
      number = static_cast<double>(*i64);
      break;
    }
    case StoredKind::kFloat: {
      const auto* d = std::get_if<double>(&value);
      // NaN and infinities are refused as not being numbers.
      if (d == nullptr || !std::isfinite(*d)) return prefix + "eine Zahl ist erforderlich.";
      number = *d;
      break;
    }
    case StoredKind::kText: {
      const auto* text = std::get_if<std::string>(&value);
      // An ISO date rule returns here, so size, minimum and maximum are never tested for it.
      if (rule.iso_date) {
        if (text == nullptr || !DateFromIso(*text)) return prefix + "kein gültiges Datum.";
        return std::nullopt;
      }
      if (text == nullptr) return prefix + "ein Text ist erforderlich.";
      // Length is measured with Utf8Length, not with std::string::size().
      if (rule.size > 0 && Utf8Length(*text) > static_cast<std::size_t>(rule.size)) {
        return prefix + "höchstens " + std::to_string(rule.size) + " Zeichen sind erlaubt.";
      }
      return std::nullopt;
    }
  }
  // Only integers and floats reach this range test, because the text case always returns.
  const bool too_small = rule.minimum && number < *rule.minimum;
  const bool too_large = rule.maximum && number > *rule.maximum;
  if (!too_small && !too_large) return std::nullopt;
  // The wording follows which bounds exist: both bounds give "zwischen", otherwise the one bound
  // present is named.
  if (rule.minimum && rule.maximum) {
    return prefix + "der Wert muss zwischen " + NumberText(*rule.minimum) + " und " +
           NumberText(*rule.maximum) + " liegen.";
  }
  if (rule.maximum) return prefix + "der Wert darf höchstens " + NumberText(*rule.maximum) + " sein.";
  return prefix + "der Wert muss mindestens " + NumberText(*rule.minimum) + " sein.";
}

ProjectValue Normalised(StoredKind kind, ProjectValue value) {
  if (kind == StoredKind::kFloat) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
  } else if (kind == StoredKind::kInteger) {
    if (const auto* d = std::get_if<double>(&value)) {
      // Only whole, finite doubles below 9e15 in magnitude are converted, a range where every
      // whole double fits int64 exactly. So 4.0 becomes 4, while 4.5 stays a double.
      if (std::isfinite(*d) && *d == std::trunc(*d) && std::fabs(*d) < 9.0e15) {
        return static_cast<std::int64_t>(*d);
      }
    }
  }
  return value;
}

ProjectValue ColumnValue(sqlite3_stmt* statement, int column, StoredKind kind) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      // Every value read passes through Normalised, so it matches the column's kind however SQLite
      // stored it.
      return Normalised(kind, static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT: return Normalised(kind, sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      const int bytes = sqlite3_column_bytes(statement, column);
      // The byte count is taken after sqlite3_column_text, so embedded zero bytes are kept; a null
      // pointer yields an empty string.
      return std::string(text != nullptr ? text : "", static_cast<std::size_t>(bytes));
    }
    // NULL and blob cells both come back as monostate.
    default: return std::monostate{};
  }
}

int BindValue(sqlite3_stmt* statement, int index, const ProjectValue& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) {
    return sqlite3_bind_int64(statement, index, *i);
  }
  if (const auto* d = std::get_if<double>(&value)) return sqlite3_bind_double(statement, index, *d);
  if (const auto* s = std::get_if<std::string>(&value)) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the statement.
    return sqlite3_bind_text(statement, index, s->data(), static_cast<int>(s->size()),
                             SQLITE_TRANSIENT);
  }
  return sqlite3_bind_null(statement, index);
}

}  // namespace lota::tables::detail
