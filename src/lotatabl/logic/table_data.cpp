/*
 * Holds a read result table and answers the viewer's questions about it: the display text of a
 * cell, row orders for a column sort and the rows a point filter lets through. LoadTable builds a
 * TableData from the tables library's file contents, and the constructor picks out the text
 * columns that carry point names. Row lists are vectors of row indices; SortedRows starts from
 * IdOrder and Filtered narrows any such order, so sorting and filtering combine by passing one's
 * result to the other. Number texts come from FormatNumber, text sorting from ComparePointNames.
 */
#include "lotatabl/table_data.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numeric>
#include <system_error>

#include "tables/result_tables.h"
#include "text/number_format.h"

namespace lota::tabl {
namespace {

using tables::FieldType;

// Only text fields with one of these names count as point columns; a field of another type with
// such a name is ignored.
constexpr std::array<std::string_view, 7> kPointFieldNames = {"PKT", "P1", "P2", "PS",
                                                               "PZ",  "PA", "PE"};

// Only A to Z are changed, so the bytes of UTF-8 letters such as Ä pass unchanged and match only
// themselves.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

// The general form: up to 15 significant digits, trailing zeros dropped, an exponent only for
// very large or very small values.
std::string GeneralNumber(double value) {
  // Catches -0 as well, so it never shows as "-0".
  if (value == 0) return "0";  // also -0
  char buf[64];
  // to_chars with the general form and precision 15 chooses fixed or exponent notation by
  // magnitude and drops trailing zeros, e.g. 1e-07, independent of the locale.
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return std::string(buf, result.ptr);
}

// Pattern match with '*' (any run) and '?' (one character, UTF-8 aware); both lower-case.
bool WildcardMatch(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  // Steps over one whole UTF-8 character: past the lead byte and every following continuation byte
  // (10xxxxxx), so '?' never splits a character.
  const auto next_char = [&](std::size_t i) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    return i;
  };
  while (t < text.size()) {
    // Remembers the star and the text position where it began; the star first matches nothing.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      t = next_char(t);
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = resume = next_char(resume);
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Any pattern left after the trailing stars were skipped means the text ended too soon.
  return p == pattern.size();
}

}  // namespace

std::string FormatNumber(double value, std::string_view format) {
  if (std::isnan(value)) return {};
  // Infinities get fixed words instead of going through the format.
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (format.empty()) return GeneralNumber(value);

  // A format without '.' has no fraction part and zero decimals.
  const std::size_t dot = format.find('.');
  const std::string_view int_format = format.substr(0, dot);
  const std::string_view frac_format =
      dot == std::string_view::npos ? std::string_view() : format.substr(dot + 1);
  // Each '0' before the point is a digit always shown, so their count is the minimum number of
  // whole digits; the length after the point is the number of decimals rounded to.
  const auto min_int = static_cast<std::size_t>(std::count(int_format.begin(), int_format.end(), '0'));
  const int decimals = static_cast<int>(frac_format.size());
  const std::size_t last_zero = frac_format.rfind('0');
  // Decimals up to the last '0' stay even when zero; those after it ('#') are dropped when zero.
  // For "#.00": min_int 0, decimals 2, min_decimals 2.
  const std::size_t min_decimals = last_zero == std::string_view::npos ? 0 : last_zero + 1;

  // The sign is split off and put back at the end, so the digit rules below see only the
  // magnitude.
  std::string text = PasStr(value, 0, decimals);
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.erase(0, 1);
  const std::size_t point = text.find('.');
  std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
  while (whole.size() > min_int && whole[0] == '0') whole.erase(0, 1);
  // With "0.000" a whole part "0" stays because min_int is 1; with "#.00" it is stripped to
  // nothing, giving ".50" for 0.5.
  if (whole.size() < min_int) whole.insert(0, min_int - whole.size(), '0');
  while (fraction.size() > min_decimals && fraction.back() == '0') fraction.pop_back();

  const auto zero = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == '0'; });
  };
  // If the rounded text is -0.000, as for -0.0004 in "0.000", both parts are all zeros and the
  // minus sign is left off, showing 0.000.
  std::string out = negative && !(zero(whole) && zero(fraction)) ? "-" : "";
  out += whole;
  if (!fraction.empty()) out += '.' + fraction;
  return out;
}

// Blanks around the text are trimmed before lowering, so " 1? " and "1?" filter alike.
PointFilter::PointFilter(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  pattern_ = LowerAscii(text);
  wildcard_ = pattern_.find_first_of("*?") != std::string::npos;
}

bool PointFilter::Matches(std::string_view point) const {
  if (pattern_.empty()) return true;
  const std::string name = LowerAscii(point);
  // Without wildcards a substring match passes, e.g. "10" matches P100 and 210.
  return wildcard_ ? WildcardMatch(pattern_, name) : name.find(pattern_) != std::string::npos;
}

TableData::TableData(tables::TableFileContents contents)
    : contents_(std::move(contents)), loaded_(true) {
  const auto& fields = Descriptor().fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].type == FieldType::kText &&
        std::find(kPointFieldNames.begin(), kPointFieldNames.end(), fields[i].name) !=
            kPointFieldNames.end()) {
      point_columns_.push_back(i);
    }
  }
}

bool TableData::IsNumberColumn(std::size_t column) const {
  const FieldType type = Field(column).type;
  return type == FieldType::kInteger || type == FieldType::kBoolean || type == FieldType::kFloat;
}

std::string TableData::Text(std::size_t row, std::size_t column) const {
  const FieldDescriptor& field = Field(column);
  // Columns hold numbers or texts by field type; integers and booleans are kept as doubles and
  // cast for display.
  const tables::TableFileColumn& values = contents_.columns[column];
  switch (field.type) {
    case FieldType::kInteger:
    case FieldType::kBoolean: {
      const double value = values.numbers[row];
      if (std::isnan(value)) return {};
      return std::to_string(static_cast<long long>(value));
    }
    case FieldType::kFloat:
      return FormatNumber(values.numbers[row], field.display_format);
    case FieldType::kText:
    case FieldType::kDateTime:
      return values.texts[row];
  }
  return {};
}

std::vector<std::uint32_t> TableData::SortedRows(std::size_t column, bool ascending) const {
  std::vector<std::uint32_t> order = IdOrder(*this);
  // A column outside the table gives the ID order unsorted.
  if (column >= ColumnCount()) return order;
  const tables::TableFileColumn& values = contents_.columns[column];
  if (IsNumberColumn(column)) {
    const std::vector<double>& v = values.numbers;
    // No value sorts below every number.
    const auto less = [&v](std::uint32_t a, std::uint32_t b) {
      // A missing value is never greater than anything and less than every number, so ascending
      // puts such rows first; swapping the arguments for descending puts them last without a
      // second rule.
      if (std::isnan(v[b])) return false;
      return std::isnan(v[a]) || v[a] < v[b];
    };
    if (ascending) {
      std::stable_sort(order.begin(), order.end(), less);
    } else {
      std::stable_sort(order.begin(), order.end(),
                       [&less](std::uint32_t a, std::uint32_t b) { return less(b, a); });
    }
  } else {
    const std::vector<std::string>& v = values.texts;
    // The stable sort keeps ID order among equal names; ComparePointNames calls names equal only
    // when their bytes are equal.
    std::stable_sort(order.begin(), order.end(), [&v, ascending](std::uint32_t a, std::uint32_t b) {
      const int c = ComparePointNames(v[a], v[b]);
      return ascending ? c < 0 : c > 0;
    });
  }
  return order;
}

bool TableData::RowMatches(std::size_t row, const PointFilter& filter) const {
  if (filter.Empty()) return true;
  // A non-empty filter on a table without point columns lets no row through.
  for (std::size_t column : point_columns_) {
    if (filter.Matches(contents_.columns[column].texts[row])) return true;
  }
  return false;
}

std::vector<std::uint32_t> TableData::Filtered(std::span<const std::uint32_t> order,
                                               const PointFilter& filter) const {
  std::vector<std::uint32_t> rows;
  // An empty filter gives back the order unchanged.
  if (filter.Empty()) return {order.begin(), order.end()};
  for (std::uint32_t row : order) {
    if (RowMatches(row, filter)) rows.push_back(row);
  }
  return rows;
}

bool LoadTable(const fs::path& file, TableData& data, std::string& error) {
  tables::TableFileContents contents;
  if (!tables::ReadTableFile(file, contents, error)) {
    // Resetting on failure makes Loaded() false, so an earlier table does not stay behind in data.
    data = TableData();
    return false;
  }
  data = TableData(std::move(contents));
  return true;
}

std::vector<std::uint32_t> IdOrder(const TableData& data) {
  std::vector<std::uint32_t> order(data.RowCount());
  // 0u keeps the counter unsigned, giving 0, 1, 2, ... RowCount()-1.
  std::iota(order.begin(), order.end(), 0u);
  return order;
}

int ComparePointNames(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Example: "P2" and "P10" agree on p, then the runs 2 and 10 differ in length, so P2 comes
    // first.
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      // Two runs of digits: by their value, so by the length without leading zeros first.
      std::size_t ei = i, ej = j;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      // Leading zeros are skipped but the last digit of a run is kept, so "000" compares as "0".
      std::size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      if (const int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj)); c != 0) {
        return c < 0 ? -1 : 1;
      }
      i = ei;
      j = ej;
      continue;
    }
    const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
    const auto cb = static_cast<unsigned char>(LowerAscii(b[j]));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  // When one name is a prefix of the other under these rules, the shorter comes first: "P1" before
  // "P1a".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  // Equal under these rules ("07" and "7", "a" and "A"): the bytes decide, so the order is total.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::vector<ProjectTable> ProjectTables(const fs::path& dir) {
  std::vector<ProjectTable> out;
  for (TableId id : tables::kAllTables) {
    ProjectTable entry{id, tables::TableFilePath(dir, id), false};
    std::error_code ec;
    // The error_code keeps a missing or unreadable directory from throwing; such a table is listed
    // with exists false.
    entry.exists = fs::is_regular_file(entry.file, ec);
    out.push_back(std::move(entry));
  }
  return out;
}

std::string_view TableCaption(TableId table) {
  switch (table) {
    case TableId::kGpsVectors: return "GPS Vektoren";
    case TableId::kDistances: return "Strecken";
    case TableId::kHeightDifferences: return "Höhenunterschiede";
    case TableId::kDirections: return "Richtungen";
    case TableId::kPoints: return "Koordinaten";
    case TableId::kWgsPoints: return "GPS Punkte 3D";
    case TableId::kStartSystemPoints: return "GPS Punkte 2D";
    case TableId::kMeasuringLines: return "Messlinien";
    case TableId::kDistanceChecks: return "Streckenkontrollen";
    case TableId::kPostPoints: return "Berechnete Punkte";
  }
  // An id outside the listed cases gives an empty caption.
  return {};
}

}  // namespace lota::tabl
