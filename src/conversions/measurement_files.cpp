// Tape measures, BEB files and the Trimble converter's arguments.
#include "conversions/measurement_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "field_text.h"
#include "text/encoding.h"
#include "text/number_format.h"
#include "text/text_file.h"

namespace lota::conv {

namespace fs = std::filesystem;

namespace {

// The file name followed by the C library's text for the errno value, used for every open, write
// and rename failure here.
std::string SystemError(const fs::path& file, int error_number) {
  return file.string() + ": " + std::strerror(error_number);
}

using detail::IsBlankLine;
using detail::ParseNumber;

// A point number as the check-distance record writes it: Str(x:w:1) with the point and the
// decimal taken out, so w - 2 characters wide; a number too long for that keeps a blank in front.
std::string PointField(double x, int width) {
  // Example: x = 1234 at width 13 gives "       1234.0" (13 characters). Taking out ".0" leaves 11
  // characters: the point and the single decimal digit are dropped together.
  std::string text = PasStr(x, width, 1);
  const std::size_t point = text.find('.');
  if (point != std::string::npos) text.erase(point, 2);
  // The blank in front is what separates this field from the one before it in the record. A number
  // that filled the whole width would otherwise run into its neighbour.
  if (text.empty() || text[0] != ' ') text.insert(text.begin(), ' ');
  return text;
}

// A name in the file's encoding; nothing when it cannot go into a record.
std::optional<std::string> RecordName(const fs::path& file, std::string& error) {
  // A name with CR or LF would split a line-based record in two, so it is refused first. Then the
  // name must map to CP1252 without loss. On failure, error holds a message that names the file.
  const std::string name = file.string();
  if (!NameFitsInRecord(name)) {
    error = "Der Dateiname enthält einen Zeilenumbruch: " + name;
    return std::nullopt;
  }
  bool lossless = true;
  std::string bytes = Utf8ToCp1252(name, &lossless);
  if (!lossless) {
    error = "Der Dateiname enthält Zeichen, die die Datei nicht aufnehmen kann: " + name;
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

// The new content goes to a hidden temporary file ".<name>.XXXXXX" in the same directory and then
// replaces the target by rename. On failure the old file stays whole. Every line, the last one
// too, ends with CR LF.
bool ReplaceFileLines(const fs::path& file, const std::vector<std::string>& lines,
                      std::string& error) {
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::string name = ".";
  name += file.filename().string();
  name += ".XXXXXX";
  std::string pattern = (dir / name).string();
  // mkstemp fills in the XXXXXX in place, so pattern holds the temporary file's real name
  // afterwards.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = SystemError(file, errno);
    return false;
  }
  struct stat old {};
  // An existing target's permission bits are copied to the temporary file. For a new file, stat
  // fails and mkstemp's own mode stays.
  if (::stat(file.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  bool ok = true;
  std::size_t done = 0;
  // write may store only part of the buffer or be interrupted. EINTR retries, and a return of 0
  // counts as failure so that the loop cannot spin forever.
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // The data is flushed to disk before the rename, so the name never points at a partly written
  // file.
  if (ok && ::fsync(fd) != 0) ok = false;
  // The message uses the current errno and falls back to this saved value when errno is 0.
  const int saved = errno;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(pattern.c_str(), file.c_str()) != 0) ok = false;
  // On any failure the temporary file is unlinked and the target keeps its old content.
  if (!ok) {
    error = SystemError(file, errno != 0 ? errno : saved);
    ::unlink(pattern.c_str());
    return false;
  }
  return true;
}

// CR or LF in a name would end the record line early.
bool NameFitsInRecord(std::string_view name) { return name.find_first_of("\r\n") == std::string_view::npos; }

// ---- Tape measures ----

std::optional<std::string> CheckDistanceRecord(std::string_view line) {
  // The line must hold exactly four blank-separated numbers; a fifth token or a non-number gives
  // nothing. The first number is dropped. Example: "1 100 200 12345" becomes "SK", then
  // PointField(100, 13), PointField(200, 12) and 12.345 with three decimals.
  double numbers[4];
  int count = 0;
  std::size_t pos = 0;
  while (true) {
    pos = line.find_first_not_of(" \t\r", pos);
    if (pos == std::string_view::npos) break;
    // find_first_of returns npos for the last token, and std::min turns that into the line's
    // length.
    const std::size_t end = std::min(line.find_first_of(" \t\r", pos), line.size());
    if (count == 4 || !ParseNumber(line.substr(pos, end - pos), numbers[count])) return std::nullopt;
    ++count;
    pos = end;
  }
  if (count != 4) return std::nullopt;
  return "SK" + PointField(numbers[1], 13) + PointField(numbers[2], 12) +
         PasStr(numbers[3] / 1000.0, 10, 3);
}

std::string AlreadyConvertedText(const fs::path& file) {
  return file.string() + "\n\rDatei wurde bereits umgesetzt!";
}

// All lines are converted in memory first. A single bad or too-long line returns kBadLine with its
// line number, and the file is never written, so it stays as it was.
TapeMeasureOutcome ConvertTapeMeasureFile(const fs::path& file) {
  TapeMeasureOutcome out;
  TextReader reader;
  if (!reader.Open(file)) {
    out.result = TapeMeasureResult::kUnreadable;
    out.message = SystemError(file, errno);
    return out;
  }
  std::vector<std::string> records;
  std::string line;
  bool first = true;
  while (reader.ReadRawLine(line)) {
    const bool too_long = reader.LineTooLong();
    if (!too_long && IsBlankLine(line)) continue;
    // Only the first non-blank line is tested. If it already starts with "SK", the file counts as
    // converted, and the rest is not read.
    if (first && !too_long && line.rfind("SK", 0) == 0) {
      out.result = TapeMeasureResult::kAlreadyConverted;
      out.message = AlreadyConvertedText(file);
      return out;
    }
    first = false;
    // An over-long line was read only in part, so it is treated as bad rather than converted from
    // a fragment. It is also never skipped as blank.
    std::optional<std::string> record = too_long ? std::nullopt : CheckDistanceRecord(line);
    if (!record) {
      out.result = TapeMeasureResult::kBadLine;
      out.line = reader.LineNumber();
      out.message = file.string() + ": Zeile " + std::to_string(out.line) +
                    " enthält nicht genau vier Zahlen; die Datei bleibt unverändert";
      return out;
    }
    records.push_back(std::move(*record));
  }
  // A file of blank lines only is left untouched, and out keeps its default result.
  if (records.empty()) return out;  // nothing to convert
  // On a write failure the message comes from ReplaceFileLines; on success the file holds only SK
  // records.
  if (!ReplaceFileLines(file, records, out.message)) out.result = TapeMeasureResult::kWriteFailed;
  return out;
}

// ---- BEB files ----

fs::path WithBebSuffix(const fs::path& file) {
  // ".BEB" is added only to a name without any extension. "X.TXT" stays "X.TXT".
  if (file.has_extension()) return file;
  fs::path with = file;
  with += ".BEB";
  return with;
}

// Builds the content of a new BEB file: the fixed comment block, the name records and the default
// parameter lines, in this order.
std::vector<std::string> NewBebLines(const fs::path& file) {
  std::vector<std::string> lines = {
      "CC    Bedeutung der Satzkennungen.",
      "CC CC Kommentar",
      "CC AU Auftragsbezeichnung",
      "CC SP Standpunkt",
      "CC RI Richtung",
      "CC RS Richtung, Horizontalstrecke",
      "CC RD Richtung, Schrägdistanz",
      "CC RH Richtung, Höhenunterschied",
      "CC RZ Richtung, Zenitdistanz",
      "CC RG Richtung, Zenitdistanz oder Delta-H, Horizontal- oder Schrägentfernung",
      "CC AI Richtunswinkel",
      "CC AS Richtungswinkel, Horizontalstrecke",
      "CC AD Richtungswinkel, Schrägstrecke",
      "CC AH Richtungswinkel, Delta-H",
      "CC AZ Richtungswinkel, Zenitdistanz",
      "CC AG Richtungswinkel, Schrägstrecke, Zenitdistanz",
      "CC SS Horizontalstrecke",
      "CC SZ Horizontalstrecke, Zenitdistanz",
      "CC SH Horizontalstrecke,Delta-H",
      "CC DD Schrägstrecke",
      "CC DZ Schägstrecke, Zenitdistanz",
      "CC DH Schrägstrecke,Delta-H",
      "CC HH Delta-H",
      "CC HZ Delta-H, Zenitdistanz",
      "CC ZZ Zenitdistanz",
      "CC NI Niveauhöhe",
      "CC $S Raumvektor",
      "CC RT Rotationsparameter Rx(\")  Ry(\")  Rz(\") dM(ppm)",
      "CC RF Dateiname GPS-Vektoren",
      "CC AF Projektdateiname max. 8 Zeichen ohne Extension Bsp.: C:\\PROJ\\TEST",
      "CC EL Bezugsellipsoid und Referenzgeoid(Denker)  1  1",
      "CC KO Koordinatenoffset 3E6 5E6",
      "CC TZ 0 Zerlegung in Netzteile 0=Nein 1=Ja",
      "CC RE Richtung, reduzierte Horizontalstrecke",
      "CC AE Richtungswinkel, reduzierte Horizontalstrecke",
      "CC EE reduzierte Horizontalstrecke",
      "CC EZ reduzierte Horizontalstrecke,Zenitwinkel",
      "CC EH reduzierte Horizontalstrecke, Delta-H",
      "CC RN Richtung, NN-reduzierte Horizontalstrecke",
      "CC AN Richtungswinkel, NN-reduzierte Horizontalstrecke",
      "CC NE NN-reduzierte Horizontalstrecke",
      "CC NZ NN-reduzierte Horizontalstrecke,Zenitwinkel",
      "CC NH NN-reduzierte Horizontalstrecke, Delta-H",
      "CC EG Komplettmessung mit reduzierter Horizontalstrecke",
      "CC NG Komplettmessung mit NN-Reduzierter Horizontalstrecke",
      "CC GW MaxVST MaxVRQ MaxVDH Grenzwerte zur Markierung gober Fehler",
      "CC KS Nullmeridian in ° Koordinatensystem 0=Gauß-Krüger, 1=UTM",
      "CC LS Bevorzugter Lagestatus für Anschlußpunkte",
      "CC WF GPS-Punktdatei mit WGS84 Koordinaten",
      "CC $K GPS-Punkt mit WGS84 Koordinaten",
      "CC 7P Transformationsparameter für GPS-Punkte (dX(m),dY(m),dZ(m),rX(\"),rY(\"),rZ(\"),dM(ppm)",
      "CC OL Sonnenazimut linker Sonnenrand",
      "CC OR Sonnenazimut rechter Sonnenrand",
      "CC OO Sonnenazimut Sonnenmitte",
      "CC QG GeoidID DX DY DZ RX RY RZ dM Geiddateiname",
      "",
  };
  // The name without its extension (the last four characters), with and without the directory.
  const std::string full = file.string();
  // Both the AF and AU records are made from the path string with its last four characters cut
  // off. For "proj/TEST.BEB" they get "proj/TEST" and "TEST".
  const std::string name = file.filename().string();
  // A string shorter than four characters yields an empty name rather than an out-of-range substr.
  const auto cut = [](const std::string& s) { return s.size() >= 4 ? s.substr(0, s.size() - 4) : std::string(); };
  lines.push_back("AF " + cut(full));
  lines.push_back("AU " + cut(name));
  for (const char* text : {
           "GW 0.10 0.10 0.10  MaxVST  MaxVRQ  MaxVDH",
           "KS 9  0   Nullmeridian Abbildung(0=Gauß-Krüger,1=UTM)",
           "EL 1  6   Ellipsoid(1=Bessel,2=International,3=Krassowsky,4=WGS72,5=WGS84,6=GRS80)",
           "CC        Geoid(0=Ohne,1=Denker-Lagerung Bessel Ellipsoid, 2=Denker-Lagerung ED50, "
           "3=Denker-DHDN Basislagerung)",
           "CC        Geoid(4=BKG-Satniv 5=BKG EGG97 6=DFHBF",
           "QG 6 -584.8032 -71.2479 -401.5990  0.410808 0.069407 -2.210424 -10.00885E-6 "
           "c:\\lotawin\\Valden_NHN3.hbf",
           "LS 100  Bevorzugter Lagestatus für Anschlußpunkte",
           "CC Defaultwerte für GPS-Transformationsparameter",
           "CC RT 0.249 0.093 -2.133 -10.073 RX(\") RY(\") RZ(\") dM(ppm) Parameter GPS-Vektoren "
           "WGS84 -> LS100",
           "CC 7P -584.8032 -71.2479 -401.5990  0.41080808 0.069407 -2.210424 -10.00885E-6 dX(m) "
           "dY(m) dZ(m) RX(\") RY(\") RZ(\") dM(ppm) Parameter GPS Punkte WGS84 -> LS100",
           "CC",
           "CC PUNKTNUMMER     NIV  NIV-HÖHE BEZEICHNUNG",
           "CC",
           "CC STANDPUNKT      NIV   TAG   ZEIT BEM",
           "CC ZIELPUNKT       NIV RICHTUNG    STRECKE SEITW    DH    ZENITW     FERNR  TAFEL  EDM "
           "   REFL    TT    TF   DRUCK   GERNR  MG     DIST     EXZ   BEM",
       }) {
    lines.emplace_back(text);
  }
  return lines;
}

// An existing name is left alone and counts as success. symlink_status means a dangling link is
// not followed and is not replaced.
bool CreateBebFile(const fs::path& file, std::string& error) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(file, ec))) return true;
  if (!RecordName(file, error)) return false;
  std::vector<std::string> lines = NewBebLines(file);
  // The lines are built as UTF-8 literals and converted so that the file is written in CP1252,
  // like the names checked by RecordName.
  for (std::string& line : lines) line = Utf8ToCp1252(line);
  return ReplaceFileLines(file, lines, error);
}

std::vector<std::string> WithFileReferences(const std::vector<std::string>& lines,
                                            std::string_view record,
                                            const std::vector<fs::path>& files) {
  // Every line starting with the record prefix is dropped, then one record per file is appended at
  // the end. An empty file list therefore only removes the old references.
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.rfind(record, 0) != 0) out.push_back(line);
  }
  for (const fs::path& file : files) {
    bool lossless = true;
    // The lossless flag is not checked here; ReplaceFileReferences has already refused names that
    // do not convert.
    out.push_back(std::string(record) + " " + Utf8ToCp1252(file.string(), &lossless));
  }
  return out;
}

bool ReplaceFileReferences(const fs::path& beb, std::string_view record,
                           const std::vector<fs::path>& files, std::string& error) {
  // Every name is checked before the BEB file is read, so one bad name leaves the file unchanged.
  for (const fs::path& file : files) {
    if (!RecordName(file, error)) return false;
  }
  TextReader reader;
  if (!reader.Open(beb)) {
    error = SystemError(beb, errno);
    return false;
  }
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadRawLine(line)) {
    // A line that is too long would be cut when written back, so the whole update is refused
    // instead.
    if (reader.LineTooLong()) {
      error = beb.string() + ": Zeile " + std::to_string(reader.LineNumber()) + " ist zu lang";
      return false;
    }
    lines.push_back(line);
  }
  return ReplaceFileLines(beb, WithFileReferences(lines, record, files), error);
}

std::string ReferencesWrittenText(std::string_view record, const fs::path& beb) {
  // Only kGpsPointRecord is named as a point file; any other record is reported as a plain GPS
  // file.
  const char* what = record == kGpsPointRecord ? "GPS-Punktdatei" : "GPS-Datei";
  return std::string("Ausgewählte ") + what + " in " + beb.string() + " vermerkt.";
}

// ---- Trimble converter ----

std::string WithTrailingSlash(std::string path) {
  // An empty path stays empty instead of becoming "/".
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// The converter takes its arguments by position, in this order. "A" is passed when all solutions
// are wanted and "O" otherwise.
std::vector<std::string> TrimbleArguments(const TrimbleOptions& options) {
  return {WithTrailingSlash(options.path), options.mask, options.all_solutions ? "A" : "O",
          options.vectors, options.coordinates, options.numbers};
}

}  // namespace lota::conv
