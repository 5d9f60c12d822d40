// The set means: reading the recorder dialects, the station state, finishing a station, the
// listing and MESS.DAT.
#include "conversions/set_means.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "field_text.h"
#include "text/encoding.h"
#include "text/file_commit.h"
#include "text/file_names.h"
#include "text/number_format.h"
#include "text/text_file.h"

namespace lota::conv {

namespace fs = std::filesystem;

namespace {

// Limits are compared with this much room, so that a value written with the limit's own
// decimals counts as within it.
constexpr double kSlack = 1e-9;

// A field that does not hold a number: the run ends.
struct BadField {
  // The raw text of the failing columns, shown in the error line after control characters are
  // replaced.
  std::string text;
};

using detail::IsBlankLine;
using detail::ParseNumber;

// Columns `from` to `to` (1-based, inclusive); what lies beyond the end of the line is blank.
std::string_view Cols(std::string_view line, int from, int to) {
  // Example: Cols("ABCDE", 4, 9) is "DE". A start past the end, or below 1, gives an empty field,
  // so a short line reads as blank fields.
  if (from < 1 || static_cast<std::size_t>(from) > line.size()) return {};
  const std::size_t end = std::min(static_cast<std::size_t>(to), line.size());
  return line.substr(from - 1, end - (from - 1));
}

char At(std::string_view line, int column) {
  // Out-of-range columns read as a blank, so a sign test on a short line sees no '9'.
  return column >= 1 && static_cast<std::size_t>(column) <= line.size() ? line[column - 1] : ' ';
}

// The field without its blanks (blanks inside a number are ignored).
std::string Compact(std::string_view field) {
  std::string out;
  for (char ch : field) {
    if (ch != ' ' && ch != '\t') out += ch;
  }
  return out;
}

// A number field; blank is 0 ("not measured").
double Num(std::string_view line, int from, int to) {
  // Example: columns holding "1 2.5" compact to "12.5". A field that is not a number throws
  // BadField, which AddFile catches to stop the run.
  const std::string text = Compact(Cols(line, from, to));
  if (text.empty()) return 0.0;
  double value = 0;
  if (!ParseNumber(text, value)) throw BadField{std::string(Cols(line, from, to))};
  return value;
}

bool Blank(std::string_view line, int from, int to) { return Compact(Cols(line, from, to)).empty(); }

// An integer made of the given text (a point number, a code); blank is 0.
long long IntegerOf(const std::string& text, std::string_view shown) {
  // An exact integer is tried first. std::from_chars does not accept a leading '+', so that sign
  // is skipped by hand.
  if (text.empty()) return 0;
  long long n = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  if (*p == '+') ++p;
  auto [ptr, ec] = std::from_chars(p, end, n);
  if (ec == std::errc() && ptr == end) return n;
  double value = 0;
  // A decimal form such as "12.0" is rounded to 12. The bound keeps llround inside the range of
  // long long.
  if (ParseNumber(text, value) && std::fabs(value) < 9.2e18) return std::llround(value);
  throw BadField{std::string(shown)};
}

long long Int(std::string_view line, int from, int to) {
  // The shown text is the uncompacted field, so the error message displays the columns as written.
  return IntegerOf(Compact(Cols(line, from, to)), Cols(line, from, to));
}

// A raw record as the listing shows it: decoded, control characters as '?'.
std::string Shown(std::string_view raw) {
  // Control bytes are replaced before decoding so that the listing line cannot be broken or paged
  // by them.
  std::string bytes(raw);
  for (char& ch : bytes) {
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
  }
  return Cp1252ToUtf8(bytes);
}

// Rounded to 4 decimals, then brought into [0, 400): the form of directions in both outputs.
double ListedDirection(double direction) {
  // Rounding first matters: 399.99996 rounds to 400.0000 and is then listed as 0.0000, not as
  // 400.0000.
  return NormalizeDirection(std::round(direction * 1e4) / 1e4);
}

// 122 characters, the width of the listing's header and body lines.
std::string Rule(char ch) { return std::string(122, ch); }

// The columns of the first two recorder dialects.
struct Layout {
  // Column positions are 1-based and inclusive; each divisor scales the integer written in its
  // field. A sign column holding '9' makes its value negative.
  int code_from, code_to, record_from, record_to;
  int job_from, job_to;
  int addition_from, addition_to;
  int direction_from, direction_to, zenith_from, zenith_to;
  double angle_divisor;
  int distance_from, distance_to;
  double distance_divisor;
  int constant_from, constant_to;
  double constant_divisor;
  int target_height_sign, target_height_from, target_height_to;  // code 16
  int eccentricity_from, eccentricity_to;
  int point_from, point_to;
  int height_sign, height_from, height_to;  // codes 50, 51
  bool height_by_unit;                      // divided by the distance unit, else by 100
};

// Dialect A: angles written in gon with their decimal point (divisor 1), heights divided by 100.
constexpr Layout kLayoutA = {7, 8, 1, 3, 13, 18, 9, 12, 37, 44, 48, 55, 1.0, 25, 33, 1.0,
                             25, 33, 1.0, 14, 15, 18, 10, 18, 9, 18, 13, 14, 18, false};
// Dialect B: angles in units of 1/10000 gon, distances and the constant in 1/1000, and heights
// divided by the run's unit.
constexpr Layout kLayoutB = {27, 28, 21, 24, 2, 10, 29, 38, 39, 45, 46, 52, 10000.0, 53, 59,
                             1000.0, 53, 59, 1000.0, 34, 35, 38, 30, 38, 29, 38, 33, 34, 38, true};

struct Entry {
  // Several entries of one half-set may share a target; Finish uses the first of them for
  // orientation and listing.
  int target = -1;  // index into the station's target list; -1: the station itself or no room
  long long number = 0;
  long long record = 0;
  double direction = 0;
  double target_height = 0;
  double zenith = 0;
  double distance = 0;
  double eccentricity_long = 0;
  double eccentricity_lateral = 0;
  char direction_mark = ' ';
  char distance_mark = ' ';
};

// One half-set of a station: its entries in recorded order and two readings of a reference target,
// whose difference Finish spreads over the entries.
struct HalfSet {
  long long record = 0;
  bool has_reading1 = false;
  bool has_reading2 = false;
  double reading1 = 0;
  double reading2 = 0;
  double instrument_height = 0;
  int chain = 0;
  std::vector<Entry> entries;
};

// Targets are listed in the order they were first seen. An entry's target index points into this
// list across all of the station's half-sets.
struct Station {
  bool open = false;
  long long number = 0;
  std::vector<HalfSet> half_sets;
  std::vector<long long> targets;
  bool entry_refused = false;  // the last target record found no room: later entry records wait
};

class SetMeansRun {
 public:
  // The program header lines come before the first sheet. SheetHeader resets the line count, so
  // they do not count against the first sheet.
  SetMeansRun(const SetMeanLimits& limits, const RunClock& clock) : limits_(limits), clock_(clock) {
    Line("VIRURUV Ver. 1.15 - Stand 13.08.97");
    Line("Programmdimensionen:");
    Line(PasStr(static_cast<long long>(kMaxTargets), 4) + " Ziele pro Standpunkt");
    Line(PasStr(static_cast<long long>(kMaxHalfSets), 4) + " Halbsätze pro Standpunkt");
    Line();
  }

  void AddFile(const fs::path& file);
  SetMeansOutcome Done();

 private:
  // Listing lines: plain ones count on the sheet; body lines start a new sheet when it is full.
  void Line(std::string_view text = {}) {
    out_.listing.append(text);
    out_.listing += '\n';
    ++sheet_lines_;
  }
  // Also counts the line in the outcome's error total.
  void ErrorLine(std::string_view text) {
    Line(text);
    ++out_.error_lines;
  }
  void BodyLine(std::string_view text);
  void SheetHeader();
  void MessLine(std::string_view text) {
    out_.mess_dat.append(text);
    out_.mess_dat += '\n';
  }
  void MessHeader();

  void Record(std::string_view line, Dialect dialect, long long count, TextReader& reader);
  void RecordAB(std::string_view line, const Layout& lay, TextReader& reader);
  void RecordC(std::string_view line, long long count);
  bool NextLine(TextReader& reader, std::string& line);

  void OpenHalfSet(long long number, long long record, std::string_view raw);
  void AddTarget(long long number, long long record, double direction, double zenith,
                 double distance, double target_height, bool overwrite_by_station,
                 bool with_distance);
  Entry* CurrentEntry();
  // Null before the first station record, or after a code 40 cancel has cleared the station.
  HalfSet* CurrentHalfSet() {
    return station_.open && !station_.half_sets.empty() ? &station_.half_sets.back() : nullptr;
  }
  void Cancel();
  void Finish();

  const SetMeanLimits& limits_;
  RunClock clock_;
  SetMeansOutcome out_;

  // Per file.
  double c_ = 0, k_ = 0, i_ = 0, a_ = 0, b_ = 0;
  int last_code_ = -1;
  // Per run.
  double unit_ = 100.0;
  double default_target_height_ = 0.0;
  long long job_ = 0;
  int direction_exceedances_ = 0;
  int distance_exceedances_ = 0;
  int sheet_ = 0;
  int sheet_lines_ = 0;
  int sheet_body_lines_ = 0;
  bool mess_header_ = false;

  Station station_;
};

void SetMeansRun::SheetHeader() {
  // Each sheet after the first starts with a form feed.
  if (sheet_ > 0) out_.listing += "\f\n";
  ++sheet_;
  sheet_lines_ = 0;
  sheet_body_lines_ = 0;
  // The clock's time is hours plus minutes as hundredths: 14.35 is printed as "14:35".
  const int hours = static_cast<int>(clock_.time);
  const int minutes = static_cast<int>(std::lround((clock_.time - hours) * 100.0));
  char time_text[16];
  std::snprintf(time_text, sizeof time_text, "%02d:%02d", hours % 100, minutes % 100);
  Line("Vereinigung unvollständiger Richtungssätze. Berechnet: " + clock_.date + " - " +
       time_text + std::string(36, ' ') + "Seite" + PasStr(static_cast<long long>(sheet_), 3));
  Line("Verfahren Nr." + PasStr(job_, 12));
  Line();
  // Only the first sheet states the marking limits, those with index 3.
  if (sheet_ == 1) {
    Line("Beobachtungen mit  fW >= " + PasStr(limits_.direction[3], 6, 4) + " gon oder fS >= " +
         PasStr(limits_.distance[3], 6, 3) + " m  sind mit * markiert.");
  }
  Line(Rule('-'));
  Line("     PS       Satzmittel                1.Halbsatz          2.Halbsatz"
       "           3.Halbsatz             4.Halbsatz");
  Line("     PZ    Richtung  Strecke"
       "    Satz Richtung   Str.      Satz Richtung   Str. Satz Richtung    Str.  Satz Richtung   Str.");
  Line("            (gon)     (m)   "
       "          (gon)       (m)          (gon)     (m)         (gon)     (m)         (gon)     (m)");
  Line(Rule('='));
}

void SetMeansRun::BodyLine(std::string_view text) {
  // A sheet always takes at least one body line, so that lines per sheet of 0, or fewer than the
  // header has, still let the listing go on.
  if (sheet_ == 0 || (sheet_lines_ >= limits_.lines_per_sheet && sheet_body_lines_ > 0)) SheetHeader();
  // Line counts this line on the sheet; the body count lets the next call know the sheet is no
  // longer empty.
  Line(text);
  ++sheet_body_lines_;
}

void SetMeansRun::MessHeader() {
  // The MESS.DAT header is written once per run, on the first finished station or in Done. Its NR
  // record holds the job number known at that moment.
  if (mess_header_) return;
  mess_header_ = true;
  for (const char* text :
       {"CO    - Bedeutung der Satzkennungen", "CO CO : Kommetarsatz", "CO HD : Höhendifferenz",
        "CO RH : Richtung und Höhenunterschied", "CO RI : Richtungsmessung",
        "CO RS : Richtungs- und Streckenmessung", "CO SH : Strecke und Höhenunterschied",
        "CO SP : Standpunkt", "CO SK : Streckenkontrolle (Spanne)", "CO ST : Streckenmessung",
        "CO KM : Komplette Messung Richtung,Strecke,Höhenunterschied", "CO NR : Verfahrensnummer",
        "CO"}) {
    MessLine(text);
  }
  MessLine("NR " + PasStr(job_, 11));
}

bool SetMeansRun::NextLine(TextReader& reader, std::string& line) {
  // Blank lines are skipped everywhere: when detecting the dialect, between records and when
  // reading the second line of a two-face record.
  while (reader.ReadRawLine(line)) {
    if (!IsBlankLine(line)) return true;
  }
  return false;
}

void SetMeansRun::AddFile(const fs::path& file) {
  // After a bad field has stopped the run, later files are not read.
  if (out_.stopped) return;
  TextReader reader;
  // An unreadable file is listed and counted, but the run goes on with the next file.
  if (!reader.Open(file)) {
    const std::string text = "FEHLER: Datei kann nicht gelesen werden: " + file.string() + " (" +
                             std::strerror(errno) + ")";
    ErrorLine(text);
    out_.messages.push_back(text);
    ++out_.unreadable_files;
    return;
  }
  // Instrument values start at 0 for each file, while the unit, default target height and job
  // number carry over between files.
  c_ = k_ = i_ = a_ = b_ = 0;
  last_code_ = -1;
  std::string line;
  // An empty or all-blank file adds nothing and leaves the open station unfinished.
  if (!NextLine(reader, line)) return;
  const Dialect dialect = DetectDialect(line);
  long long count = 0;
  bool have = true;
  // In dialect C the first line is a header; in A and B it is already the first record. count
  // numbers the records after it and serves as the record number in C.
  if (dialect == Dialect::kC) have = NextLine(reader, line);
  try {
    while (have) {
      ++count;
      Record(line, dialect, count, reader);
      have = NextLine(reader, line);
    }
  } catch (const BadField& bad) {
    // A bad field stops the whole run. The station being built is not finished, and no further
    // file is read.
    const std::string text = "FEHLER: keine Zahl in Zeile " + std::to_string(reader.LineNumber()) +
                             " von " + file.string() + ": \"" + Shown(bad.text) + "\"";
    ErrorLine(text);
    out_.messages.push_back(text);
    out_.stopped = true;
    return;
  }
  // A station never continues into the next file.
  Finish();
}

void SetMeansRun::Record(std::string_view line, Dialect dialect, long long count,
                         TextReader& reader) {
  if (dialect == Dialect::kC) {
    RecordC(line, count);
  } else {
    RecordAB(line, dialect == Dialect::kA ? kLayoutA : kLayoutB, reader);
  }
}

void SetMeansRun::RecordAB(std::string_view line, const Layout& lay, TextReader& reader) {
  // Code and record number come from the layout's columns. Each code below reads only the fields
  // it needs.
  const int code = static_cast<int>(Int(line, lay.code_from, lay.code_to));
  const long long record = Int(line, lay.record_from, lay.record_to);
  // Only a '9' in the sign column negates; any other character leaves the value positive.
  const auto signed_value = [&](int sign_column, int from, int to, double divisor) {
    const double v = Num(line, from, to) / divisor;
    return At(line, sign_column) == '9' ? -v : v;
  };
  // These take a line argument because codes 11 to 13 read fields from two consecutive lines.
  const auto direction = [&](std::string_view l) {
    return Num(l, lay.direction_from, lay.direction_to) / lay.angle_divisor;
  };
  const auto zenith = [&](std::string_view l) {
    return Num(l, lay.zenith_from, lay.zenith_to) / lay.angle_divisor;
  };
  const auto distance = [&] { return Num(line, lay.distance_from, lay.distance_to) / lay.distance_divisor; };
  // Kept so that a code 91 can cancel the record before it.
  const int previous = last_code_;
  last_code_ = code;
  switch (code) {
    case 0:
      // A blank job field keeps the job number seen so far.
      if (!Blank(line, lay.job_from, lay.job_to)) job_ = Int(line, lay.job_from, lay.job_to);
      break;
    case 1:
    case 5:
      break;
    case 6:
      // From here until the end of the run, eccentricities (and heights in dialect B) are divided
      // by 1000 instead of 100. The unit is never reset per file.
      unit_ = 1000.0;
      break;
    case 10:
      // The addition constant is written in thousandths and is later added to every reduced
      // distance.
      a_ = Num(line, lay.addition_from, lay.addition_to) / 1000.0;
      break;
    case 11:
    case 12:
    case 13: {
      const std::string first(line);
      std::string second;
      // The next non-blank line is the other face and is consumed here. It is not processed as a
      // record of its own.
      if (!NextLine(reader, second)) break;  // the second line is missing: the record is dropped
      TwoFaceSight sight{direction(first), zenith(first), direction(second), zenith(second)};
      if (code == 11) {
        c_ = CollimationError(sight);
        Line("Zielachsenfehler" + PasStr(c_ * 1000.0, 9, 3) + " mgon");
      } else if (code == 12) {
        // Uses the collimation error from an earlier code 11 in the same file. Without one, c_ is
        // still 0 and the whole face error goes into the trunnion axis.
        k_ = TrunnionAxisError(sight, c_);
        Line("Kippachsenfehler" + PasStr(k_ * 1000.0, 9, 3) + " mgon");
      } else {
        i_ = VerticalIndexError(sight.first_zenith, sight.second_zenith);
        Line("Höhenindexfehler" + PasStr(i_ * 1000.0, 9, 3) + " mgon");
      }
      break;
    }
    case 14:
      b_ = Num(line, lay.constant_from, lay.constant_to) / lay.constant_divisor;
      break;
    case 16:
      // Used in Finish for every entry whose own target height is 0.
      default_target_height_ = signed_value(lay.target_height_sign, lay.target_height_from,
                                            lay.target_height_to, 1000.0);
      break;
    case 30:
    case 31: {
      // Applies to the last entry of the current half-set. A zenith or distance on this line
      // replaces the entry's own only when its field is not blank. Code 31 stores the eccentricity
      // negated.
      const double e = Num(line, lay.eccentricity_from, lay.eccentricity_to) / unit_;
      const bool has_zenith = !Blank(line, lay.zenith_from, lay.zenith_to);
      const bool has_distance = !Blank(line, lay.distance_from, lay.distance_to);
      const double z = zenith(line);
      const double d = distance();
      if (Entry* entry = CurrentEntry()) {
        entry->eccentricity_long = code == 31 ? -e : e;
        if (has_zenith) entry->zenith = z;
        if (has_distance) entry->distance = d;
      }
      break;
    }
    case 32:
    case 33: {
      const double e = Num(line, lay.eccentricity_from, lay.eccentricity_to) / unit_;
      if (Entry* entry = CurrentEntry()) entry->eccentricity_lateral = code == 33 ? -e : e;
      break;
    }
    case 40: {
      const long long number = Int(line, lay.point_from, lay.point_to);
      const bool has_reading = !Blank(line, lay.direction_from, lay.direction_to);
      const double reading = direction(line);
      // Only dialect B carries a job number on station records, and only the first half-set of a
      // station sets it.
      const bool with_job = &lay == &kLayoutB && !Blank(line, lay.job_from, lay.job_to);
      const long long job = with_job ? Int(line, lay.job_from, lay.job_to) : 0;
      // OpenHalfSet may first finish the previous station, so the readings are stored only after
      // it, on the new half-set.
      OpenHalfSet(number, record, line);
      HalfSet& h = station_.half_sets.back();
      h.has_reading1 = has_reading;
      h.reading1 = reading;
      if (with_job && station_.half_sets.size() == 1) job_ = job;
      break;
    }
    case 41:
    case 49: {
      const long long number = Int(line, lay.point_from, lay.point_to);
      // Code 49 is a direction without a distance. Only code 41 passes with_distance, so an
      // overwritten entry keeps its earlier distance under 49.
      const double d = code == 41 ? distance() : 0.0;
      AddTarget(number, record, direction(line), zenith(line), d, 0.0, &lay == &kLayoutB,
                code == 41);
      break;
    }
    case 45:
    case 46: {
      const double reading = direction(line);
      if (HalfSet* h = CurrentHalfSet()) {
        // Code 46 always sets the first reading. Code 45 fills the first reading if it is empty
        // and the second otherwise, so two 45 records give both readings.
        if (code == 46 || !h->has_reading1) {
          h->reading1 = reading;
          h->has_reading1 = true;
        } else {
          h->reading2 = reading;
          h->has_reading2 = true;
        }
      }
      break;
    }
    case 50:
    case 51: {
      // Dialect B scales heights by the run's unit (100, or 1000 after code 6); dialect A always
      // divides by 100.
      const double divisor = lay.height_by_unit ? unit_ : 100.0;
      const double v = signed_value(lay.height_sign, lay.height_from, lay.height_to, divisor);
      if (code == 50) {
        if (HalfSet* h = CurrentHalfSet()) h->instrument_height = v;
      } else if (Entry* entry = CurrentEntry()) {
        entry->target_height = v;
      }
      break;
    }
    case 90:
      // The half-set itself stays, with its record number and instrument height, but its entries
      // and reference readings are discarded.
      if (HalfSet* h = CurrentHalfSet()) {
        h->entries.clear();
        h->has_reading1 = h->has_reading2 = false;
      }
      break;
    case 91:
      // Cancel decides by last_code_, so the previous code is put back for it. Setting 91
      // afterwards makes a second 91 in a row cancel nothing more.
      last_code_ = previous;
      Cancel();
      last_code_ = 91;
      break;
    default:
      // The record is shown and reading goes on; an unknown code does not stop the run.
      ErrorLine("FEHLER: Unbekannte Satzkennung");
      Line(Shown(line));
      break;
  }
}

void SetMeansRun::RecordC(std::string_view line, long long count) {
  const int code = static_cast<int>(Int(line, 1, 2));
  // The point number is joined from three column groups (10-17, 20, 23-27) before it is read as
  // one integer.
  const auto point = [&] {
    const std::string joined =
        Compact(Cols(line, 10, 17)) + Compact(Cols(line, 20, 20)) + Compact(Cols(line, 23, 27));
    return IntegerOf(joined, Cols(line, 10, 27));
  };
  last_code_ = code;
  switch (code) {
    case 20:
    case 40:
    case 66: {
      const long long number = point();
      const double height = Num(line, 34, 41);
      // Dialect C has no record number column, so the running record count takes its place.
      OpenHalfSet(number, count, line);
      station_.half_sets.back().instrument_height = height;
      break;
    }
    case 27:
    case 41:
    case 47:
    case 71: {
      const long long number = point();
      const double target_height = Num(line, 34, 41);
      const double direction = Num(line, 45, 53);
      const long long type = Int(line, 43, 43);
      const double w1 = Num(line, 55, 63);
      const double w2 = Num(line, 65, 74);
      double zenith = 0, distance = 0;
      // Type 1 gives horizontal distance and height difference, converted to zenith and slope.
      // Type 2 gives zenith and slope. Type 3 gives only a distance. Any other type leaves both at
      // 0.
      switch (type) {
        case 1: {
          const ZenithAndSlope s = SightFromDistanceAndHeight(w1, w2);
          zenith = s.zenith;
          distance = s.slope;
          break;
        }
        case 2:
          zenith = w1;
          distance = w2;
          break;
        case 3:
          distance = w2;
          break;
        case 4:
          // Type 4 reduces the slope to horizontal here and leaves the zenith at 0. Finish
          // therefore applies no axis correction and no second reduction.
          distance = std::sin(w1 / kRho) * w2;
          break;
        default:
          break;
      }
      // Dialect C never overwrites an entry by a sight to the station itself.
      AddTarget(number, count, direction, zenith, distance, target_height, false, true);
      break;
    }
    case 35: {
      // Dialect C eccentricities are used as written, with no unit divisor and no sign code.
      const double longitudinal = Num(line, 14, 22);
      const double lateral = Num(line, 4, 12);
      if (Entry* entry = CurrentEntry()) {
        entry->eccentricity_long = longitudinal;
        entry->eccentricity_lateral = lateral;
      }
      break;
    }
    case 80: {
      k_ = Num(line, 34, 41);
      c_ = Num(line, 43, 50);
      i_ = Num(line, 52, 59);
      a_ = Num(line, 61, 68);
      // The fifth field is still parsed, so a non-number there stops the run like any other bad
      // field.
      Num(line, 70, 77);  // read, not used
      break;
    }
    // Unknown codes in dialect C are skipped without a listing line.
    default:
      break;
  }
}

void SetMeansRun::OpenHalfSet(long long number, long long record, std::string_view raw) {
  // A new station number finishes the open station before the half-set is added.
  if (station_.open && number != station_.number) Finish();
  // With the half-set limit reached, the open station is finished and a new station with the same
  // number starts with this half-set.
  if (station_.open && station_.half_sets.size() >= static_cast<std::size_t>(kMaxHalfSets)) {
    ErrorLine("FEHLER: Zu viele Halbsaetze bei:");
    Line(Shown(raw));
    Finish();
  }
  if (!station_.open) {
    station_ = Station{};
    station_.open = true;
    station_.number = number;
  }
  HalfSet h;
  h.record = record;
  // chain starts as the half-set's index.
  h.chain = static_cast<int>(station_.half_sets.size());
  station_.half_sets.push_back(std::move(h));
  station_.entry_refused = false;
}

void SetMeansRun::AddTarget(long long number, long long record, double direction, double zenith,
                            double distance, double target_height, bool overwrite_by_station,
                            bool with_distance) {
  HalfSet* h = CurrentHalfSet();
  if (h == nullptr) return;  // a target before any station
  // Dialect B only: a sight to the station's own number replaces the last entry's record,
  // direction and zenith instead of adding an entry. It does not do so after a refused entry.
  if (overwrite_by_station && number == station_.number && !h->entries.empty() &&
      !station_.entry_refused) {
    Entry& e = h->entries.back();
    e.record = record;
    e.direction = direction;
    e.zenith = zenith;
    if (with_distance) e.distance = distance;
    return;
  }
  // Once the half-set is full, later eccentricity and height records are ignored until a target is
  // accepted again.
  if (h->entries.size() >= static_cast<std::size_t>(kMaxEntries)) {
    ErrorLine("FEHLER: zu viele Richtungen bei Standpunkt " + std::to_string(station_.number));
    station_.entry_refused = true;
    return;
  }
  station_.entry_refused = false;
  Entry e;
  e.number = number;
  e.record = record;
  e.direction = direction;
  e.zenith = zenith;
  e.distance = distance;
  e.target_height = target_height;
  // A sight to the station itself keeps target -1: it is stored but left out of means, marks,
  // listing and MESS.DAT.
  if (number != station_.number) {
    auto& targets = station_.targets;
    for (std::size_t t = 0; t < targets.size(); ++t) {
      if (targets[t] == number) {
        e.target = static_cast<int>(t);
        break;
      }
    }
    if (e.target < 0) {
      // With the station's target list full, the entry is still stored but with target -1, so it
      // plays no part in the results.
      if (targets.size() >= static_cast<std::size_t>(kMaxTargets)) {
        ErrorLine("FEHLER: zu viele Richtungen bei Standpunkt " + std::to_string(station_.number));
      } else {
        e.target = static_cast<int>(targets.size());
        targets.push_back(number);
      }
    }
  }
  h->entries.push_back(e);
}

Entry* SetMeansRun::CurrentEntry() {
  HalfSet* h = CurrentHalfSet();
  // Null while the last target was refused, so an eccentricity or height record cannot land on the
  // entry before it.
  if (h == nullptr || h->entries.empty() || station_.entry_refused) return nullptr;
  return &h->entries.back();
}

void SetMeansRun::Cancel() {
  HalfSet* h = CurrentHalfSet();
  switch (last_code_) {
    case 40:
      // Cancelling a station record drops the whole station, all of its earlier half-sets
      // included.
      station_ = Station{};
      break;
    case 41:
      // Only a code 41 entry is removed; after a code 49, last_code_ is 49, and the cancel does
      // nothing.
      if (h != nullptr && !h->entries.empty() && !station_.entry_refused) h->entries.pop_back();
      break;
    case 45:
      if (h != nullptr) h->has_reading2 = false;
      break;
    case 46:
      if (h != nullptr) h->has_reading1 = false;
      break;
    default:
      break;
  }
}

void SetMeansRun::Finish() {
  if (!station_.open) return;
  // The station is moved out and reset first, so that Finish leaves no open station behind on any
  // return path.
  Station s = std::move(station_);
  station_ = Station{};
  const int n = static_cast<int>(s.half_sets.size());
  if (n == 0) return;
  bool failed = false;

  // 1. Reference target and instrument errors.
  for (HalfSet& h : s.half_sets) {
    double f = 0;
    if (h.has_reading1 && h.has_reading2) {
      // Example: readings 399.9995 and 0.0007 differ by -399.9988. fmod keeps that value, and the
      // reduction brings it to 0.0012.
      const double delta = ReduceFaceDifference(std::fmod(h.reading2 - h.reading1, 400.0));
      if (std::fabs(delta) <= limits_.direction[0] + kSlack) {
        // Example: a delta of 0.0012 with 4 entries gives f = 0.0012 / 6 = 0.0002, which is added
        // to every entry's direction.
        f = h.entries.empty() ? 0.0 : delta / static_cast<double>(h.entries.size() + 2);
      } else {
        ErrorLine("FEHLER im Hilfsziel DELTA =" + PasStr(delta, 10, 4));
        Line("Messung 1:" + PasStr(h.reading1, 10, 4) + " Messung 2:" + PasStr(h.reading2, 10, 4));
        Line("Keine Fehlerverteilung.");
        failed = true;
      }
    }
    for (Entry& e : h.entries) {
      e.direction += f;
      // A zenith of 0 means "not measured", so such entries get neither axis corrections nor the
      // index correction.
      if (e.zenith > 0) {
        e.direction = CorrectForAxisErrors(e.direction, e.zenith, c_, k_);
        e.zenith += i_;
      }
      e.direction = NormalizeDirection(e.direction);
      // 2. Distances.
      if (e.distance > 0) {
        // A slope with a zenith is reduced to horizontal. Without a zenith the distance is taken
        // as horizontal already.
        if (e.zenith > 0) e.distance = HorizontalDistance(e.distance, e.zenith);
        // The addition constant from code 10 is added and the constant from code 14 subtracted.
        e.distance = a_ + (e.distance - b_);
      }
      // 3. Eccentricities.
      if (e.distance > 0) {
        e.distance += e.eccentricity_long;
        // With kRho as gon per radian, a lateral eccentricity of 1 m at 100 m turns the direction
        // by about 0.6366 gon and lengthens the distance to about 100.005 m.
        if (e.eccentricity_lateral != 0 && e.distance > 0) {
          e.direction = NormalizeDirection(
              e.direction + std::atan(e.eccentricity_lateral / e.distance) * kRho);
          e.distance = std::hypot(e.distance, e.eccentricity_lateral);
        }
      }
    }
  }

  // 4. Orientation of each half-set onto its predecessor, on their first common target.
  for (int hs = 1; hs < n; ++hs) {
    // Each half-set is turned onto the one before it, which has already been turned, so all
    // half-sets end in the frame of the first. The common target is the first one in the
    // predecessor's order that this half-set also holds.
    const HalfSet& before = s.half_sets[hs - 1];
    HalfSet& h = s.half_sets[hs];
    const Entry* pair_before = nullptr;
    const Entry* pair_own = nullptr;
    for (const Entry& p : before.entries) {
      if (p.target < 0) continue;
      for (const Entry& o : h.entries) {
        if (o.target == p.target) {
          pair_own = &o;
          break;
        }
      }
      if (pair_own != nullptr) {
        pair_before = &p;
        break;
      }
    }
    // A half-set without a common target keeps its own orientation, and the station is written
    // unreduced. The next half-set is still oriented onto it.
    if (pair_own == nullptr) {
      ErrorLine("FEHLER: Halbsatz " + std::to_string(hs + 1) +
                " ohne gemeinsames Ziel mit dem vorigen Halbsatz bei Standpunkt " +
                std::to_string(s.number));
      failed = true;
      continue;
    }
    const double turn = pair_before->direction - pair_own->direction;
    h.chain = hs;
    for (Entry& e : h.entries) e.direction = NormalizeDirection(e.direction + turn);
  }

  // 5. Set means per target.
  const std::size_t targets = s.targets.size();
  std::vector<double> mean_direction(targets, 0.0), mean_distance(targets, 0.0),
      mean_height(targets, kNoHeight);
  std::vector<int> entries_of(targets, 0);
  {
    std::vector<double> sum(targets, 0.0), distance_sum(targets, 0.0), height_sum(targets, 0.0);
    std::vector<int> distance_count(targets, 0), height_count(targets, 0);
    for (const HalfSet& h : s.half_sets) {
      for (const Entry& e : h.entries) {
        if (e.target < 0) continue;
        const auto t = static_cast<std::size_t>(e.target);
        double d = e.direction;
        // Near the 0/400 seam a direction is moved by 400 to sit next to the running mean.
        // Example: a mean of 399.99 and a direction of 0.01 sum as 400.01. ListedDirection later
        // brings the mean back below 400.
        if (entries_of[t] > 0) {
          const double running = sum[t] / entries_of[t];
          if (running > 300.0 && d < 100.0) d += 400.0;
          if (running < 100.0 && d > 300.0) d -= 400.0;
        }
        sum[t] += d;
        ++entries_of[t];
        if (e.distance > 0) {
          distance_sum[t] += e.distance;
          ++distance_count[t];
        }
        // An entry without its own target height uses the default from code 16.
        const double th = e.target_height != 0 ? e.target_height : default_target_height_;
        const double dh = SightHeightDifference(h.instrument_height, e.distance, e.zenith, th);
        // A kNoHeight result (a missing distance, zenith or instrument height) is left out of the
        // mean. A target with no height at all keeps kNoHeight.
        if (std::fabs(dh) < kNoHeightLimit) {
          height_sum[t] += dh;
          ++height_count[t];
        }
      }
    }
    for (std::size_t t = 0; t < targets; ++t) {
      if (entries_of[t] == 0) continue;
      mean_direction[t] = sum[t] / entries_of[t];
      if (distance_count[t] > 0) mean_distance[t] = distance_sum[t] / distance_count[t];
      if (height_count[t] > 0) mean_height[t] = height_sum[t] / height_count[t];
    }
  }

  // Marks.
  const double r_n = limits_.direction[n - 1];
  // The limits depend on the number of half-sets: with n = 2 they are the entries with index 1.
  const double s_n = limits_.distance[n - 1];
  for (HalfSet& h : s.half_sets) {
    for (Entry& e : h.entries) {
      if (e.target < 0) continue;
      const auto t = static_cast<std::size_t>(e.target);
      const double delta = ReduceDifference(mean_direction[t] - e.direction);
      // An entry with a known distance is marked only if its transverse offset, sin(delta) times
      // the distance, also exceeds the transverse limit. Short sights therefore tolerate larger
      // angle deviations.
      if (std::fabs(delta) > r_n + kSlack &&
          (e.distance <= 0 ||
           std::fabs(std::sin(delta / kRho) * e.distance) > limits_.transverse + kSlack)) {
        e.direction_mark = '*';
        ++direction_exceedances_;
        failed = true;
      }
      // A distance mark is counted but, unlike a direction mark, does not make the station fail.
      if (e.distance > 0 && std::fabs(mean_distance[t] - e.distance) > s_n + kSlack) {
        e.distance_mark = '*';
        ++distance_exceedances_;
      }
    }
  }

  // 6. Listing.
  std::size_t first = targets;
  // The mean of the first target with entries becomes the zero direction for both the listing and
  // MESS.DAT.
  for (std::size_t t = 0; t < targets; ++t) {
    if (entries_of[t] > 0) {
      first = t;
      break;
    }
  }
  const double m1 = first < targets ? mean_direction[first] : 0.0;
  std::string text = "  ";
  // The station line shows the station number, then the record number of each half-set.
  AppendPasStr(text, s.number, 12);
  text.append(18, ' ');
  for (const HalfSet& h : s.half_sets) {
    AppendPasStr(text, h.record, 5);
    text.append(20, ' ');
  }
  BodyLine(text);
  for (std::size_t t = 0; t < targets; ++t) {
    if (entries_of[t] == 0) continue;
    text = "  ";
    AppendPasStr(text, s.targets[t], 12);
    AppendPasStr(text, ListedDirection(mean_direction[t] - m1), 9, 4);
    AppendPasStr(text, mean_distance[t], 9, 3);
    for (int hs = 0; hs < n; ++hs) {
      const Entry* entry = nullptr;
      for (const Entry& e : s.half_sets[hs].entries) {
        if (e.target == static_cast<int>(t)) {
          entry = &e;
          break;
        }
      }
      if (entry == nullptr) {
        // A missing entry is padded to the width of a filled column: 25 characters in the first
        // half-set (full distance), 21 in later ones.
        text.append(hs == 0 ? 25 : 21, ' ');
        continue;
      }
      AppendPasStr(text, entry->record, 5);
      AppendPasStr(text, ListedDirection(entry->direction), 9, 4);
      text += entry->direction_mark;
      if (hs == 0) {
        AppendPasStr(text, entry->distance, 9, 3);
      } else {
        // Later half-sets show only the last four characters of the distance. For "  123.456" that
        // is ".456".
        const std::string d = PasStr(entry->distance, 9, 3);
        text += ' ';
        text += d.substr(d.size() - 4);
      }
      text += entry->distance_mark;
    }
    BodyLine(text);
  }
  BodyLine(Rule('-'));

  // 7. MESS.DAT.
  MessHeader();
  // RI for a direction only, KM when a height is known as well, and RS for direction and distance
  // without a height.
  const auto key = [](double distance, double height) {
    if (distance <= 0) return "RI ";
    return std::fabs(height) < kNoHeightLimit ? "KM " : "RS ";
  };
  const auto record = [&](double distance, double height, long long target, double direction) {
    std::string r = key(distance, height);
    r += std::to_string(target);
    AppendPasStr(r, direction, 10, 4);
    if (distance > 0) {
      AppendPasStr(r, distance, 12, 3);
      if (std::fabs(height) < kNoHeightLimit) AppendPasStr(r, height, 12, 3);
    }
    MessLine(r);
  };
  // A station without a failure gets one SP block of its reduced means. A failed station gets one
  // SP block per half-set, headed by a comment record.
  if (!failed) {
    MessLine("SP " + std::to_string(s.number));
    for (std::size_t t = 0; t < targets; ++t) {
      if (entries_of[t] == 0) continue;
      record(mean_distance[t], mean_height[t], s.targets[t], ListedDirection(mean_direction[t] - m1));
    }
  } else {
    // In the unreduced form, directions are not turned by the first target's mean, while the
    // height is still the target's mean.
    for (const HalfSet& h : s.half_sets) {
      MessLine("SP " + std::to_string(s.number));
      MessLine("CO Nicht reduzierter Halbsatz");
      for (const Entry& e : h.entries) {
        if (e.target < 0) continue;
        record(e.distance, mean_height[static_cast<std::size_t>(e.target)], e.number,
               ListedDirection(e.direction));
      }
    }
    ++out_.failed_stations;
  }
  ++out_.stations;
}

SetMeansOutcome SetMeansRun::Done() {
  // A stopped run skips the last Finish and the warnings, so its listing ends with the error line.
  if (!out_.stopped) {
    Finish();
    if (direction_exceedances_ > 0) {
      Line("WARNUNG: " + PasStr(static_cast<long long>(direction_exceedances_), 4) +
           " Grenzwertueberschreitungen bei Richtungsmessung.");
    }
    if (distance_exceedances_ > 0) {
      Line("WARNUNG: " + PasStr(static_cast<long long>(distance_exceedances_), 4) +
           " Grenzwertueberschreitungen bei Streckenmessung.");
    }
    if (direction_exceedances_ == 0 && distance_exceedances_ == 0) {
      Line("Keine Grenzwertueberschreitungen festgestellt.");
    }
    // Ensures MESS.DAT has its header even when no station was finished.
    MessHeader();
  }
  return std::move(out_);
}

bool ParseLimit(std::string line, double& value) {
  // Accepts a decimal comma as well as a point.
  for (char& ch : line) {
    if (ch == ',') ch = '.';
  }
  return ParseNumber(Trim(line), value);
}

}  // namespace

Dialect DetectDialect(std::string_view first_line) {
  // "***" at the start means dialect C; otherwise a point in column 30 means dialect A, and
  // anything else means B.
  if (first_line.substr(0, 3) == "***") return Dialect::kC;
  return At(first_line, 30) == '.' ? Dialect::kA : Dialect::kB;
}

// The file holds eleven numbers, one per line: lines per sheet, margin, four direction limits, the
// transverse limit and four distance limits. Limits are changed only after all eleven have parsed,
// so a missing or bad file leaves them as they were.
LimitsFile ReadSetMeanLimits(const fs::path& file, SetMeanLimits& limits, std::string& error) {
  TextReader reader;
  if (!reader.Open(file)) return LimitsFile::kMissing;
  double values[11];
  std::string line;
  for (int i = 0; i < 11; ++i) {
    if (!reader.ReadLine(line) || !ParseLimit(line, values[i])) {
      error = file.string() + ": Zeile " + std::to_string(i + 1) + " enthält keine Zahl";
      return LimitsFile::kBad;
    }
  }
  // Both counts are truncated toward zero: 60.9 becomes 60.
  limits.lines_per_sheet = static_cast<int>(values[0]);
  limits.margin = static_cast<int>(values[1]);
  for (int i = 0; i < 4; ++i) limits.direction[i] = values[2 + i];
  limits.transverse = values[6];
  for (int i = 0; i < 4; ++i) limits.distance[i] = values[7 + i];
  return LimitsFile::kRead;
}

SetMeansOutcome ComputeSetMeans(const std::vector<fs::path>& files, const SetMeanLimits& limits,
                                const RunClock& clock) {
  // Files are read in the given order into one run, so sheets, job number and unit carry over from
  // file to file.
  SetMeansRun run(limits, clock);
  for (const fs::path& file : files) run.AddFile(file);
  return run.Done();
}

bool WriteSetMeans(const fs::path& dir, const SetMeansOutcome& outcome, std::string& error) {
  FileCommitSet set;
  const fs::path mess = ResolveName(dir, kMessDatName);
  const fs::path listing = ResolveName(dir, kListingName);
  // A stopped run writes no MESS.DAT, so an existing one keeps its old content; the listing with
  // the error is still written.
  if (!outcome.stopped && !set.StageText(mess, outcome.mess_dat, 0)) {
    error = "Datei " + mess.string() + " kann nicht geschrieben werden: " + std::strerror(errno);
    set.Discard();
    return false;
  }
  if (!set.StageText(listing, outcome.listing, 1)) {
    error = "Datei " + listing.string() + " kann nicht geschrieben werden: " + std::strerror(errno);
    set.Discard();
    return false;
  }
  // Both files are staged first and replaced together by the commit; a failed stage discards
  // everything staged.
  return set.Commit(error);
}

}  // namespace lota::conv
