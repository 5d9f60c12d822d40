/*
 * Reads, checks, writes and converts the geoid transformation table. Lines pass through
 * ParseGeoidLine, a quote-aware split with per-field cleaning and CheckGeoidField, into records of
 * ten strings. They go back out through FormatGeoidLine after every field is checked again, and
 * are written atomically. Typed values go through PrepareGeoidValue and the same check, and
 * TakeGeoidTransformation turns a record's seven numeric fields into doubles. GeoidFields is the
 * one table of names, lengths and titles that checks and messages index by field number.
 */
#include "shell/geoid_table.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "shell/file_operations.h"
#include "tables/project_tables.h"
#include "text/encoding.h"
#include "text/file_names.h"
#include "text/text_file.h"

namespace lota::shell {
namespace {

// Whether the UTF-8 text holds a control character: C0 (below U+0020), DEL, or C1
// (U+0080–U+009F, encoded 0xC2 0x80–0x9F).
bool HasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // A lone 0xC2 as the last byte is not flagged; for example "a\xC2\x85b" holds the C1 character
    // U+0085 and gives true.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// Every control character (see above) becomes one blank.
std::string BlankControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += ' ';
      // The continuation byte is skipped, so "x\xC2\x85y" becomes "x y" with one blank, not a
      // blank followed by a stray byte.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Expects a field number from 0 to 9.
std::string FieldName(int field) { return std::string(GeoidFields()[field].name); }

// A field of a line read from the file: control characters of a hand-edited file (a tab) become
// blanks as typed ones do; a file name keeps its characters and is checked as it stands.
std::string CleanReadValue(int field, std::string value) {
  return field == kGeoidDatei ? value : BlankControlCharacters(value);
}

}  // namespace

const std::array<GeoidFieldInfo, kGeoidFieldCount>& GeoidFields() {
  // The array is built once, on the first call, and must stay in the order of GeoidField because
  // every caller indexes it by field number; lengths count characters, not bytes.
  static const std::array<GeoidFieldInfo, kGeoidFieldCount> fields = {{
      {"Bezeichnung", 40, "Bezeichnung"},
      {"dX", 16, "dX(m)"},
      {"dY", 16, "dY(m)"},
      {"dZ", 16, "dZ(m)"},
      {"rX", 16, "rX(\")"},
      {"rY", 16, "rY(\")"},
      {"rZ", 16, "rZ(\")"},
      {"dM", 16, "dM(ppm)"},
      {"Datei", 128, "Datei"},
      {"Bemerkung", 40, "Bemerkung"},
  }};
  return fields;
}

fs::path GeoidTableFile(const fs::path& data_dir, const fs::path& program_dir, std::string& error) {
  if (data_dir.empty()) {
    error = "Kein Datenverzeichnis für " + std::string(kGeoidTableFileName) + ".";
    return {};
  }
  const std::string name(kGeoidTableFileName);
  std::error_code ec;
  const fs::path existing = ResolveName(data_dir, name);
  // symlink_status makes any entry of that name, even a dangling link, count as existing, so it is
  // returned and never replaced.
  if (fs::exists(fs::symlink_status(existing, ec))) return existing;
  if (!program_dir.empty() && fs::is_regular_file(ResolveName(program_dir, name), ec)) {
    // The set the programs ship becomes the user's own copy.
    if (!tables::SeedWorkingTable(data_dir, program_dir, name, name, error)) return {};
    return ResolveName(data_dir, name);
  }
  // An existing directory is no error here; only a failure to create it is.
  fs::create_directories(data_dir, ec);
  if (ec) {
    error = "Kann Verzeichnis " + data_dir.string() + " nicht anlegen: " + ec.message();
    return {};
  }
  // Nothing of that name resolved, so the plain spelling is used; CreateEmptyIfMissing also
  // succeeds if the file appeared meanwhile.
  const fs::path created = data_dir / name;
  if (!CreateEmptyIfMissing(created, error)) return {};
  return created;
}

// Relies on the enum order: Bezeichnung is 0 and dM is 7.
bool CommaRuleApplies(int field) { return field >= kGeoidBezeichnung && field <= kGeoidDM; }

std::string ApplyCommaRule(int field, std::string text) {
  if (!CommaRuleApplies(field)) return text;
  const std::size_t comma = text.find(',');
  // Only the first comma changes: "1,5,2" becomes "1.5,2", which ParseGeoidNumber later refuses.
  if (comma != std::string::npos) text[comma] = '.';
  return text;
}

std::string PrepareGeoidValue(int field, std::string text) {
  // Datei is left alone so CheckGeoidField refuses a control character instead of silently naming
  // another file.
  if (field == kGeoidDatei) return text;
  return ApplyCommaRule(field, BlankControlCharacters(text));
}

std::string CheckGeoidField(int field, std::string_view text) {
  const GeoidFieldInfo& info = GeoidFields()[field];
  if (HasControlCharacter(text)) {
    return "Der Text für " + std::string(info.name) + " enthält Steuerzeichen.";
  }
  // Length is counted in characters: "Ä" is two bytes but counts one.
  if (Utf8Length(text) > info.length) {
    return "Der Text für " + std::string(info.name) + " ist länger als " +
           std::to_string(info.length) + " Zeichen.";
  }
  bool lossless = true;
  // Only the lossless flag is used; the converted text is discarded.
  Utf8ToCp1252(text, &lossless);
  if (!lossless) {
    return "Der Text für " + std::string(info.name) +
           " enthält Zeichen, die Windows-1252 nicht darstellen kann.";
  }
  return {};
}

std::string FormatGeoidLine(const GeoidRecord& record) {
  std::string line;
  for (int field = 0; field < kGeoidFieldCount; ++field) {
    if (field > 0) line += ',';
    line += '"';
    // A quote is doubled: the value 3" is written as "3""".
    for (const char c : record[field]) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line;
}

bool ParseGeoidLine(std::string_view line, GeoidRecord& record, std::string& error) {
  // The record is reset so fields a short line does not reach stay empty.
  record = GeoidRecord{};
  std::size_t i = 0;
  int field = 0;
  for (;;) {
    // Reached only after a comma, so a comma after the tenth field counts as an eleventh field.
    if (field == kGeoidFieldCount) {
      error = "mehr als " + std::to_string(kGeoidFieldCount) + " Felder.";
      return false;
    }
    std::string value;
    if (i < line.size() && line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"') {
          // Inside quotes, two quotes stand for one literal quote.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            value += '"';
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        value += line[i++];
      }
      if (!closed) {
        error = "Feld " + FieldName(field) + ": Anführungszeichen nicht geschlossen.";
        return false;
      }
      // After the closing quote only a comma or the end of the line may follow.
      if (i < line.size() && line[i] != ',') {
        error = "Feld " + FieldName(field) + ": Text nach dem schließenden Anführungszeichen.";
        return false;
      }
    } else {
      // An unquoted value runs to the next comma or the line end (min turns npos into the size); a
      // quote inside it is kept as text.
      const std::size_t comma = std::min(line.find(',', i), line.size());
      value = std::string(line.substr(i, comma - i));
      i = comma;
    }
    // Cleaning comes before the check, so a tab in a hand-edited field becomes a blank and passes.
    value = CleanReadValue(field, std::move(value));
    if (std::string why = CheckGeoidField(field, value); !why.empty()) {
      error = why;
      return false;
    }
    record[field++] = std::move(value);
    // A line ending after a field ends the record; "\"a\"," gives Bezeichnung "a" and an empty dX,
    // and the rest stay empty.
    if (i >= line.size()) return true;
    ++i;  // the comma
  }
}

bool ReadGeoidTable(const fs::path& path, std::vector<GeoidRecord>& records, std::string& error) {
  records.clear();
  TextReader reader;
  if (!reader.Open(path)) {
    error = "Kann " + path.string() + " nicht lesen: " + std::strerror(errno);
    return false;
  }
  std::string line;
  while (reader.ReadLine(line)) {
    std::string why;
    GeoidRecord record;
    // An overlong line is refused before it is trimmed or parsed.
    if (reader.LineTooLong()) {
      why = "Zeile zu lang.";
    } else if (Trim(line).empty()) {
      continue;
    } else if (ParseGeoidLine(line, record, why)) {
      records.push_back(std::move(record));
      continue;
    }
    error = path.string() + ", Zeile " + std::to_string(reader.LineNumber()) + ": " + why;
    return false;
  }
  return true;
}

bool WriteGeoidTable(const fs::path& path, const std::vector<GeoidRecord>& records,
                     std::string& error) {
  std::string text;
  // The whole text is built and every field checked before the file is touched, so a refused value
  // leaves the file as it was.
  for (const GeoidRecord& record : records) {
    for (int field = 0; field < kGeoidFieldCount; ++field) {
      if (std::string why = CheckGeoidField(field, record[field]); !why.empty()) {
        error = why;
        return false;
      }
    }
    text += FormatGeoidLine(record);
    text += '\n';
  }
  std::error_code ec;
  // A file the user made read-only stays so: the rename would replace it regardless.
  const bool exists = fs::exists(fs::symlink_status(path, ec));
  if ((exists && ::access(path.c_str(), W_OK) != 0) || !WriteTextFileAtomically(path, text)) {
    error = "Kann " + path.string() + " nicht schreiben: " + std::strerror(errno);
    return false;
  }
  return true;
}

std::optional<double> ParseGeoidNumber(std::string_view text) {
  text = Trim(text);
  // from_chars takes a minus sign but no plus sign.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Only one sign is taken: "+3" gives 3, while "+-3" and "++3" give nothing, though from_chars
    // would accept "-3" after the plus is dropped.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed ("3.0m" is refused); out-of-range values fail through `ec`,
  // and isfinite refuses the "inf" and "nan" that from_chars accepts.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<GeoidTransformation> TakeGeoidTransformation(const GeoidRecord& record,
                                                           std::string& error) {
  // Sized so the array is indexed by field number directly; slot 0 stays unused.
  double values[kGeoidDM + 1] = {};
  // Relies on dX through dM being consecutive in the enum.
  for (int field = kGeoidDX; field <= kGeoidDM; ++field) {
    const std::optional<double> value = ParseGeoidNumber(record[field]);
    if (!value) {
      error = std::string(GeoidFields()[field].title) + ": '" + record[field] +
              "' ist kein gültiger Gleitkommawert.";
      return std::nullopt;
    }
    values[field] = *value;
  }
  // The file name is checked after the numbers, so a bad number is reported first.
  if (Utf8Length(record[kGeoidDatei]) > kTakenFileMaxLength) {
    error = "Der Dateiname ist länger als " + std::to_string(kTakenFileMaxLength) + " Zeichen.";
    return std::nullopt;
  }
  GeoidTransformation taken;
  taken.dx = values[kGeoidDX];
  taken.dy = values[kGeoidDY];
  taken.dz = values[kGeoidDZ];
  taken.rx = values[kGeoidRX];
  taken.ry = values[kGeoidRY];
  taken.rz = values[kGeoidRZ];
  taken.dm = values[kGeoidDM];
  taken.file = record[kGeoidDatei];
  return taken;
}

}  // namespace lota::shell
