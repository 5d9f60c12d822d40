#include "records/coordinate_list.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "text/encoding.h"
#include "text/number_format.h"
#include "text/text_file.h"

namespace lota {

namespace {

std::vector<std::string_view> Tokens(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// A finite number in the writer's form (the decimal point, an optional sign); no locale.
bool ParseReal(std::string_view text, double& value) {
  const char* p = text.data();
  const char* end = p + text.size();
  if (p != end && *p == '+') ++p;
  if (p == end) return false;
  const auto [next, ec] = std::from_chars(p, end, value, std::chars_format::fixed);
  return ec == std::errc() && next == end && std::isfinite(value);
}

bool ParseInt(std::string_view text, int& value) {
  const char* p = text.data();
  const char* end = p + text.size();
  if (p != end && *p == '+') ++p;
  if (p == end) return false;
  const auto [next, ec] = std::from_chars(p, end, value);
  return ec == std::errc() && next == end;
}

bool IsStatusCode(std::string_view token) {
  return !token.empty() && token.find_first_of("0123456789.+-") == std::string_view::npos;
}

// The first header line by its columns (3, 5, 12, 12, 5, 5, 3, 4, 3, 4): a 12-character constant
// such as 32500000.000 fills its field and touches the count before it.
bool ReadHeaderColumns(std::string_view line, CoordinateListHeader& h) {
  static constexpr std::size_t kWidths[] = {3, 5, 12, 12, 5, 5, 3, 4, 3, 4};
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  for (std::size_t w : kWidths) {
    if (pos >= line.size()) break;
    fields.push_back(Trim(line.substr(pos, w)));
    pos += w;
  }
  if (fields.size() < 4 || pos < line.size()) return false;
  int* ints[] = {&h.type, &h.new_points, nullptr, nullptr, &h.position_status, &h.height_status,
                 &h.ellipsoid_code, &h.central_meridian, &h.projection, &h.height_reference};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const bool ok = (i == 2 || i == 3) ? ParseReal(fields[i], i == 2 ? h.y_offset : h.x_offset)
                                       : ParseInt(fields[i], *ints[i]);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string CoordinateListHeaderLine(const CoordinateListHeader& h) {
  const std::string fields[] = {
      PasStr(static_cast<long long>(h.type), 3),
      PasStr(static_cast<long long>(h.new_points), 5),
      PasStr(h.y_offset, 12, 3),
      PasStr(h.x_offset, 12, 3),
      PasStr(static_cast<long long>(h.position_status), 5),
      PasStr(static_cast<long long>(h.height_status), 5),
      PasStr(static_cast<long long>(h.ellipsoid_code), 3),
      PasStr(static_cast<long long>(h.central_meridian), 4),
      PasStr(static_cast<long long>(h.projection), 3),
      PasStr(static_cast<long long>(h.height_reference), 4),
  };
  // Within the columns, a constant of twelve characters may touch the count before it. A count
  // that overflows its column cannot be read by columns at all, and the line is then read by
  // blanks: every field that would touch the one before it is set apart.
  const bool by_blanks = fields[1].size() > 5;
  std::string line;
  for (const std::string& f : fields) {
    if (by_blanks && !line.empty() && f.front() != ' ') line += ' ';
    line += f;
  }
  return line;
}

namespace {

// The first header line; by its columns, else (a field widened by a large value) by blanks.
bool ReadHeader(std::string_view line, CoordinateListHeader& h) {
  if (ReadHeaderColumns(line, h)) return true;
  h = CoordinateListHeader{};
  const auto t = Tokens(line);
  if (t.empty() || !ParseInt(t[0], h.type)) return false;
  int* ints[] = {&h.new_points, nullptr, nullptr, &h.position_status, &h.height_status,
                 &h.ellipsoid_code, &h.central_meridian, &h.projection, &h.height_reference};
  double* reals[] = {nullptr, &h.y_offset, &h.x_offset};
  for (std::size_t i = 1; i < t.size() && i <= 9; ++i) {
    const bool ok = (i == 2 || i == 3) ? ParseReal(t[i], *reals[i - 1]) : ParseInt(t[i], *ints[i - 1]);
    if (!ok) return false;
  }
  return true;
}

// The name: the first 14 characters when a blank follows them (names are written padded to 14 or
// more), else the text up to the first blank. `rest` is what follows.
std::string SplitName(const std::string& line, std::string& rest) {
  const std::string head = Utf8Left(line, 14);
  if (head.size() < line.size() && line[head.size()] == ' ') {
    rest = line.substr(head.size());
    return std::string(Trim(head));
  }
  const std::string_view trimmed = TrimLeft(line);
  const std::size_t blank = trimmed.find_first_of(" \t");
  rest = blank == std::string_view::npos ? std::string() : std::string(trimmed.substr(blank));
  return std::string(trimmed.substr(0, blank));
}

// Reads the values of a point line; false when a number the type needs is missing or bad.
bool ReadPoint(int type, const std::string& line, CoordinatePoint& p) {
  std::string rest;
  p.name = SplitName(line, rest);
  const auto t = Tokens(rest);
  if (p.name.empty()) return false;
  auto real = [&](std::size_t i, double& v) { return i < t.size() && ParseReal(t[i], v); };
  switch (type) {
    case kListHeights:
      if (t.size() == 2) {  // a further level: level and height
        p.extra_level = true;
        p.has_height = true;
        return ParseInt(t[0], p.level) && real(1, p.h);
      }
      if (t.size() < 5 || !IsStatusCode(t.back())) return false;
      p.status = std::string(t.back());
      p.has_height = p.has_height_error = true;
      return ParseInt(t[0], p.level) && real(1, p.h) && real(3, p.mh);
    case kListPositions:
      // level Y X vY vX vP mY mX mP [A B Phi] ST
      if (t.size() < 10 || !IsStatusCode(t.back())) return false;
      p.status = std::string(t.back());
      p.has_position = true;
      return ParseInt(t[0], p.level) && real(1, p.y) && real(2, p.x) && real(8, p.mp);
    case kListPositionsHeights:
    case kListEllipsoidalHeights:
      // level Y X H UND vY vX vH vP mY mX mH mP [A B Phi] ST
      if (t.size() < 14 || !IsStatusCode(t.back())) return false;
      p.status = std::string(t.back());
      p.has_position = p.has_height = p.has_height_error = true;
      return ParseInt(t[0], p.level) && real(1, p.y) && real(2, p.x) && real(3, p.h) &&
             real(11, p.mh) && real(12, p.mp);
    default:
      // Geographic and earth-centred lists: name, level where the type has one, status.
      if (!t.empty() && IsStatusCode(t.back())) p.status = std::string(t.back());
      if (type != kListGeographic && !t.empty()) ParseInt(t[0], p.level);
      return true;
  }
}

}  // namespace

bool ListHasPositions(int type) {
  return type == kListPositions || type == kListPositionsHeights || type == kListEllipsoidalHeights;
}

bool ListHasHeights(int type) {
  return type == kListHeights || type == kListPositionsHeights || type == kListEllipsoidalHeights;
}

CoordinateListRead ReadCoordinateList(const std::filesystem::path& path, CoordinateList& list,
                                      std::string& error) {
  list = CoordinateList{};
  TextReader reader;
  if (!reader.Open(path)) {
    error = path.string() + ": Datei kann nicht geöffnet werden";
    return CoordinateListRead::kCannotOpen;
  }
  auto bad = [&](const std::string& what) {
    error = path.string() + ": Zeile " + std::to_string(reader.LineNumber()) + ": " + what;
    return CoordinateListRead::kBadLine;
  };
  std::string line;
  if (!reader.ReadLine(line) || !ReadHeader(line, list.header)) {
    return bad("kein Kopf einer Koordinatenliste");
  }
  if (reader.ReadLine(line)) list.title_line = line;
  if (reader.ReadLine(line)) list.column_line = line;
  while (reader.ReadLine(line)) {
    if (reader.LineTooLong()) return bad("Zeile zu lang");
    if (Trim(line).empty()) continue;
    CoordinatePoint p;
    p.line_number = reader.LineNumber();
    if (!ReadPoint(list.header.type, line, p)) return bad("keine gültige Punktzeile");
    list.points.push_back(std::move(p));
  }
  return CoordinateListRead::kRead;
}

}  // namespace lota
