/*
 * Turns a coordinate list into the text of three cadastral exchange formats and writes one of them
 * out. ExportCoordinateList reads the list, picks QzvermText, AlkText or EdbsText by kind, writes
 * the result atomically and sets the report message. Each text builder filters points by list
 * type, extra level and name form, then builds fixed-width lines. DefaultExportPath names the
 * target beside the list; QZVERM needs a project number from the argument or from AUFTRAG.DAT.
 */
#include "conversions/cadastral_export.h"

#include <cmath>
#include <string>

#include "text/encoding.h"
#include "text/file_names.h"
#include "text/number_format.h"
#include "text/text_file.h"

namespace lota::conv {

namespace fs = std::filesystem;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// Digits as a number; nothing when the text is empty or holds anything else.
std::optional<long long> DigitsValue(std::string_view text) {
  // At most 15 digits, so the accumulated value stays below 10^15 and cannot overflow a long long.
  if (!AllDigits(text) || text.size() > 15) return std::nullopt;
  long long v = 0;
  for (char c : text) v = v * 10 + (c - '0');
  return v;
}

bool ListExportable(int type) {
  return type == kListHeights || ListHasPositions(type);
}

// The height is written when it is determined well enough or clearly not a placeholder.
bool HeightWritten(const CoordinatePoint& p) { return p.mh <= 2.0 || std::fabs(p.h) >= 1.0; }

// The EDBS identification of a name: district, point kind, number; nothing for names that do not
// give these as numbers.
struct Identification {
  long long district = 0;
  long long kind = 0;
  long long number = 0;
};
std::optional<Identification> EdbsIdentification(const std::string& name) {
  Identification id;
  const std::size_t slash = name.find('/');
  std::optional<long long> d, k, n;
  // A 14-character name holds district (positions 1-8), kind (9) and number (10-14):
  // "12345678100042" gives 12345678, 1, 42.
  if (Utf8Length(name) == 14) {
    d = DigitsValue(CopyText(name, 1, 8));
    k = DigitsValue(CopyText(name, 9, 1));
    n = DigitsValue(CopyText(name, 10, 5));
  } else if (slash != std::string::npos) {
    d = DigitsValue(CopyText(name, 1, 4));
    const std::size_t pos = slash + 1;  // 1-based position of "/"
    if (CopyText(name, 5, 1) == "T") {
      k = 0;
      n = pos > 6 ? DigitsValue(CopyText(name, 6, pos - 6)) : std::nullopt;
    } else {
      k = 1;
      n = pos > 5 ? DigitsValue(CopyText(name, 5, pos - 5)) : std::nullopt;
    }
  } else if (name.size() <= 5) {
    // A plain point number: no district, kind 1.
    d = 0;
    k = 1;
    n = DigitsValue(name);
  }
  // Names of 6 to 13 characters without a slash, or any non-digit part, end here.
  if (!d || !k || !n) return std::nullopt;
  id.district = *d;
  id.kind = *k;
  id.number = *n;
  return id;
}

}  // namespace

// 0.02 gives class 1, 0.03 gives 2, 0.05 gives 3.
int PositionAccuracyClass(double mp) { return mp <= 0.02 ? 1 : (mp <= 0.04 ? 2 : 3); }

ExportText QzvermText(const CoordinateList& list) {
  ExportText out;
  const int type = list.header.type;
  if (!ListExportable(type)) return out;  // another list type gives an empty file
  for (const CoordinatePoint& p : list.points) {
    if (p.extra_level) continue;
    const std::string& name = p.name;
    // Points whose name ends in a non-digit, or has "T" at position 5, are left out without a note
    // in skipped.
    if (name.empty() || !IsDigit(name.back()) || CopyText(name, 5, 1) == "T") continue;
    std::string line;
    // A heights list writes zero coordinates, but its points still count.
    line += PasStr(type == kListHeights ? 0.0 : p.y, 10, 3);
    line += PasStr(type == kListHeights ? 0.0 : p.x, 11, 3);
    const bool height = type != kListPositions && HeightWritten(p);
    line += height ? PasStr(p.h, 9, 3) : std::string(9, ' ');
    // Leading capitals, then the rest without its first "/".
    std::size_t caps = 0;
    while (caps < name.size() && name[caps] >= 'A' && name[caps] <= 'Z') ++caps;
    // For example, "AB12/34" splits into "AB" and "1234".
    std::string rest = name.substr(caps);
    if (const std::size_t slash = rest.find('/'); slash != std::string::npos) rest.erase(slash, 1);
    line += "    ";
    line += PadRight(name.substr(0, caps), 5);
    line += PadLeft(rest, 7);
    line += ' ';
    // A single digit, because classes run only from 1 to 3.
    line += static_cast<char>('0' + (type == kListHeights ? 1 : PositionAccuracyClass(p.mp)));
    line += height ? " 2" : "  ";
    const auto last3 = DigitsValue(Utf8Right(rest, 3));
    // The last three digits of the number decide: 512 or 350 give "E", 234 gives "A".
    const bool e = last3 && ((*last3 >= 300 && *last3 <= 399) || (*last3 >= 500 && *last3 <= 699));
    line += e ? " E 1" : " A 1";
    out.text += line + '\n';
    ++out.points;
  }
  return out;
}

ExportText AlkText(const CoordinateList& list) {
  ExportText out;
  // The header and rule line are written even when no point qualifies.
  out.text = "NBZ     PAT PNR  VAT BOS BEV LST LGS   KOR       KOH          HGB   S  Funktion\n" +
             std::string(80, '=') + '\n';
  const int type = list.header.type;
  if (!ListHasPositions(type)) return out;  // no coordinates (heights only, or not grid ones)
  for (const CoordinatePoint& p : list.points) {
    // Only names made only of digits go into ALK.
    if (p.extra_level || !AllDigits(p.name)) continue;
    const std::string alk = AlkPointName(p.name, p.y, p.x);
    out.text += Format("%8s %1s %5s %3d 0 +0.0 %3d %1d %11.3f %11.3f %9.3f 3 **FU0000",
                       {CopyText(alk, 1, 8), CopyText(alk, 9, 1), Utf8Right(alk, 5), p.level,
                        list.header.position_status, PositionAccuracyClass(p.mp), p.y, p.x,
                        p.has_height ? p.h : 0.0}) +
                '\n';
    ++out.points;
  }
  return out;
}

ExportText EdbsText(const CoordinateList& list, const EdbsRecordMade& made) {
  ExportText out;
  const int type = list.header.type;
  if (!ListExportable(type)) return out;
  const std::size_t total = list.points.size();
  std::size_t done = 0;
  for (const CoordinatePoint& p : list.points) {
    ++done;
    if (p.extra_level) continue;
    const std::string& name = p.name;
    // Unlike QZVERM, EDBS also needs a leading digit.
    if (name.empty() || !IsDigit(name.front()) || !IsDigit(name.back())) continue;
    // A positions list takes only "NP" points. A combined list takes "NP" or "FH". A pure heights
    // list takes any status.
    if (type == kListPositions && p.status != "NP") continue;
    if (ListHasHeights(type) && type != kListHeights && p.status != "NP" && p.status != "FH") continue;
    const auto id = EdbsIdentification(name);
    // Only names that fail the EDBS form land in skipped; the filters above pass over points
    // silently.
    if (!id) {
      out.skipped.push_back(name + ": Punktnummer ohne EDBS-Form");
      continue;
    }
    // Levels of 1000 and above keep their leading digits: 1234 becomes 12, while 57 stays 57.
    const long long code = p.level >= 1000 ? p.level / 100 : p.level;
    std::string content = "0000FEIN000001  0000ULPUVALD00010001";
    content += Format("%8.8d%1d%5.5d%1d%1d%3.3d%4.4d%4.4d", {id->district, id->kind, id->number, 0, 0, code, 0, 0});
    if (type != kListHeights) {
      content += Format("%3.3d%5.5d%5.5d%1d", {list.header.position_status, std::llround(p.y * 1000.0),
                                               std::llround(p.x * 1000.0), PositionAccuracyClass(p.mp)});
    }
    if (type != kListPositions) {
      // Rounded, not cut: 1.001 m is 1000.9999999999999 mm in binary.
      content += Format("%6.6d%1d", {std::llround(p.h * 1000.0), 2});
    }
    content += Format("%1d%-10s", {2, p.mp <= 0.02 ? "AB" : "B"});
    // The record starts with "EDBS0" and the content length in three characters.
    const std::string record = "EDBS0" + PasStr(static_cast<long long>(content.size()), 3) + content;
    out.text += record;
    out.text += '\n';
    ++out.points;
    // `done` counts every point looked at, skipped ones too, so done/total follows the whole list.
    if (made) made(done, total, record);
  }
  return out;
}

std::optional<fs::path> DefaultExportPath(ExportKind kind, const fs::path& list, const std::string& project_number,
                                          std::string& error) {
  const fs::path dir = list.parent_path();
  switch (kind) {
    case ExportKind::kAlk:
      // ALK always uses this fixed name, whatever the list is called.
      return dir / "LOTA.ALK";
    case ExportKind::kEdbs: {
      fs::path p = list;
      return p.replace_extension("EDB");
    }
    case ExportKind::kQzverm:
      break;
  }
  std::string number(Trim(project_number));
  if (number.empty()) {
    TextReader auftrag;
    std::string line;
    // An empty parent path means the current directory.
    if (auftrag.Open(ResolveName(dir.empty() ? fs::path(".") : dir, "AUFTRAG.DAT")) && auftrag.ReadLine(line)) {
      number = std::string(Trim(line));
    }
  }
  // Separators, "." and ".." are refused so that the project number stays one file name beside the
  // list.
  if (number.empty() || number.find_first_of("/\\") != std::string::npos || number == "." || number == "..") {
    error = "Keine Projektnummer für die QZVERM-Datei (AUFTRAG.DAT oder --project-number)";
    return std::nullopt;
  }
  return dir / (number + ".QZV");
}

ExportOutcome ExportCoordinateList(ExportKind kind, const fs::path& list_path, const fs::path& output,
                                   const EdbsRecordMade& made) {
  ExportOutcome outcome;
  CoordinateList list;
  std::string error;
  switch (ReadCoordinateList(list_path, list, error)) {
    case CoordinateListRead::kCannotOpen:
      outcome.message = "Keine Ergebnisdatei gefunden!";
      return outcome;
    case CoordinateListRead::kBadLine:
      outcome.message = error;
      return outcome;
    case CoordinateListRead::kRead:
      break;
  }
  // Any kind other than QZVERM or ALK goes to the EDBS builder, the only one given `made`.
  const ExportText text = kind == ExportKind::kQzverm ? QzvermText(list)
                          : kind == ExportKind::kAlk  ? AlkText(list)
                                                      : EdbsText(list, made);
  outcome.points = text.points;
  outcome.skipped = text.skipped;
  // On failure, written stays false but points and skipped already hold the counts of the
  // unwritten text.
  if (!WriteTextFileAtomically(output, text.text)) {
    outcome.message = "Datei " + output.string() + " kann nicht geschrieben werden";
    return outcome;
  }
  outcome.written = true;
  switch (kind) {
    case ExportKind::kQzverm:
      outcome.message = "QZVERM Datei " + output.string() + " geschrieben";
      break;
    case ExportKind::kAlk:
      // With no ALK points the file is still written (header only), but the message stays empty.
      if (text.points > 0) outcome.message = std::to_string(text.points) + " ALK Punkte geschrieben";
      break;
    case ExportKind::kEdbs:
      outcome.message = "EDBS Datei " + output.string() + " geschrieben";
      break;
  }
  return outcome;
}

}  // namespace lota::conv
