#include "shell/parameters.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "records/control_record.h"
#include "shell/settings.h"
#include "text/encoding.h"
#include "text/file_names.h"
#include "text/number_format.h"

namespace lota::shell {
namespace {

using tables::DefaultForm;
using tables::ParameterField;
using tables::ParameterFieldNamed;
using tables::ParameterFields;
using tables::ParameterType;

// The record's "Netztyp" holds a 1-based position in this list, not the code; NetworkCode maps it,
// so position 5 gives code 50. The list order is not the code order.
constexpr std::array<NetworkTypeEntry, 8> kNetworkTypes = {{
    {"01 - Höhennetz (H)", 1},
    {"02 - Lagenetz, (E,N) konform", 2},
    {"03 - GPS-Mischnetz, (E,N,H) konform", 3},
    {"04 - Lagenetz, (B,L) ellipsoidisch", 4},
    {"50 - GPS_Mischnetz,(B.L,H) ellipsoidisch", 50},
    {"51 - GPS Mischnetz, (E,N,H) ellipsoidisch", 51},
    {"06 - GPS-Netz, (X,Y,Z) kartesich ohne Transformationsparameter", 6},
    {"07 - GPS-Netz, (X,Y,Z) kartesich mit Transformationsparametern", 7},
}};

constexpr std::array<std::string_view, 6> kEllipsoids = {
    "1 - Bessel", "2 - Internationales", "3 - Krassowsky", "4 - WGS72", "5 - WGS84", "6 - GRS80"};

// An entry's index equals its two-digit prefix and the value kept in "Quasigeoid", so index 12 is
// the entry starting "12".
constexpr std::array<std::string_view, 15> kGeoidModels = {
    "00 - Kein Geoid",
    "01 - (Lelgemann, Lagerung DHDN(Bessel)) wird nicht mehr unterstützt ",
    "02 - (Lelgemann, System Heitz 1970) wird nicht mehr unterstützt",
    "03 - Undulation einlesen, keine Interpolation",
    "04 - Undulationen einlesen und interpolieren",
    "05 - Denker, Lagerung: GRS80",
    "06 - Denker, Lagerung DHDN(Bessel)",
    "07 - Denker, Lagerung ED50(Hayford)",
    "08 - Denker, Basislagerung (Schreiberscher Block Bessel)",
    "09 - Undulationen aus Stützpunkttabelle interpolieren",
    "10 - Darmstäder Geoid mit Transformationsparameten",
    "11 - BKG - Geoid neue Bundesländer mit Transformationsparametern",
    "12 - EGG97 Quasigeoid, IfE Uni Hannover",
    "13 - Digital Finite Elemente Bezugsfläche (DFHBF)",
    "14 - SatNivGeoid für Deutschland",
};

// Passes the length explicitly, so views that are not null-terminated convert correctly.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Gives "section/key", which QSettings stores as a key inside the defaults group of the INI file.
QString SettingsKey(const ParameterField& field) {
  return Q(kDefaultsSection) + QLatin1Char('/') + Q(field.settings_key);
}

// On the LOTA surface a non-empty LOTA preset wins; otherwise, and on every other surface, the
// common preset is used.
std::string_view PresetFor(const ParameterField& field, Surface surface) {
  return surface == Surface::kLota && !field.lota_preset.empty() ? field.lota_preset
                                                                 : field.preset;
}

// German opening and closing quotation marks, used to mark field names and values in messages.
std::string Quoted(std::string_view text) { return "„" + std::string(text) + "“"; }

// Flags are stored as the integers 1 and 0, so Flag and Integer readers both see them.
void SetFlag(ParameterRecord& record, std::string_view column, bool on) {
  record.Set(column, std::int64_t{on ? 1 : 0});
}

// A missing or non-integer value counts as 0, which matches none of the positions or models tested
// below.
int Position(const ParameterRecord& record, std::string_view column) {
  return static_cast<int>(record.Integer(column).value_or(0));
}

// The UTF-8 length of the sequence a lead byte starts (1 for a byte that starts none).
std::size_t SequenceLength(unsigned char lead) {
  // Lead bytes F5..FF and stray bytes 80..C1 count as one byte, so a malformed byte is stepped
  // over on its own; for example 0xE2 gives 3, 0xC3 gives 2 and 0x80 gives 1.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// Sets length to the sequence length, capped at the bytes left so a truncated sequence at the end
// is never read past. It reports C0 controls and DEL as one byte, and the two-byte C1 controls.
bool IsControlAt(std::string_view text, std::size_t i, std::size_t& length) {
  const auto c = static_cast<unsigned char>(text[i]);
  length = std::min(SequenceLength(c), text.size() - i);
  if (c < 0x20 || c == 0x7F) return true;
  // U+0080..U+009F: C2 80 .. C2 9F.
  return c == 0xC2 && length == 2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

}  // namespace

std::span<const NetworkTypeEntry> NetworkTypes() { return kNetworkTypes; }

// Maps a 1-based list position to its code: 1 gives 1, 5 gives 50, and 0 or 9 give no value.
std::optional<int> NetworkCode(int position) {
  if (position < 1 || position > static_cast<int>(kNetworkTypes.size())) return std::nullopt;
  return kNetworkTypes[static_cast<std::size_t>(position - 1)].code;
}

std::span<const std::string_view> EllipsoidTexts() { return kEllipsoids; }
std::span<const std::string_view> GeoidModelTexts() { return kGeoidModels; }

// Writes the shortest text that reads back as the same double, then rewrites any exponent: it uses
// an upper-case E, drops a plus sign and removes leading zeros but keeps at least one digit. So
// 1e-07 becomes "1E-7" and 1e+20 becomes "1E20", while 1.5 stays "1.5".
std::string NumberText(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  std::string out(text, result.ptr);
  const std::size_t e = out.find('e');
  if (e == std::string::npos) return out;
  std::string exponent = out.substr(e + 1);
  std::string sign;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    if (exponent[0] == '-') sign = "-";
    exponent.erase(0, 1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return out.substr(0, e) + "E" + sign + exponent;
}

// Integers are printed in decimal and doubles through NumberText; any other alternative, such as
// an empty value, gives an empty string.
std::string ValueText(const ParameterRecord& record, std::string_view column) {
  const tables::ProjectValue& value = record.Get(column);
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) return NumberText(*d);
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  return {};
}

// Returns nothing on success and a German message on failure; a failed parse leaves the column
// unchanged. Blank or all-space text clears the column instead of storing a value.
std::optional<std::string> SetFromText(ParameterRecord& record, std::string_view column,
                                       std::string_view text) {
  const ParameterField& field = ParameterFieldNamed(column);
  const std::string_view trimmed = Trim(text);
  if (trimmed.empty()) {
    record.Clear(column);
    return std::nullopt;
  }
  // The message quotes the trimmed input, so padding does not show up in it.
  const std::string prefix = "Feld " + Quoted(column) + ": " + Quoted(trimmed);
  switch (field.type) {
    case ParameterType::kInteger:
    case ParameterType::kShort:
    case ParameterType::kBoolean: {
      long long value = 0;
      if (!ParseInt(trimmed, value)) return prefix + " ist keine ganze Zahl.";
      record.Set(column, static_cast<std::int64_t>(value));
      return std::nullopt;
    }
    // A comma is read as the decimal point, so "1,5" is stored as 1.5. Infinite and NaN results
    // are refused.
    case ParameterType::kFloat: {
      std::string number(trimmed);
      for (char& c : number) {
        if (c == ',') c = '.';
      }
      double value = 0.0;
      if (!ParseReal(number, value) || !std::isfinite(value)) return prefix + " ist keine Zahl.";
      record.Set(column, value);
      return std::nullopt;
    }
    case ParameterType::kText:
    case ParameterType::kPath:
    // Text-like fields keep the text exactly as given, untrimmed, while the numeric cases above
    // parse the trimmed form.
    case ParameterType::kMemo: record.Set(column, std::string(text)); return std::nullopt;
  }
  return std::nullopt;
}

// For each field with a default form, a stored value that can be read wins; otherwise the preset
// for the surface is applied through SetFromText, and any error from that call is ignored.
void ReadParameterDefaults(QSettings& settings, Surface surface, ParameterRecord& record) {
  for (const ParameterField& field : ParameterFields()) {
    if (field.default_form == DefaultForm::kNone) continue;
    const std::string preset(PresetFor(field, surface));
    const QVariant stored = settings.value(SettingsKey(field));
    bool taken = false;
    if (stored.isValid()) {
      const std::string text = stored.toString().trimmed().toStdString();
      switch (field.default_form) {
        case DefaultForm::kInteger: {
          long long value = 0;
          if (ParseInt(text, value)) {
            record.Set(field.column, static_cast<std::int64_t>(value));
            taken = true;
          }
          break;
        }
        // A boolean is always taken. An unreadable stored value falls back to whether the preset
        // is "1".
        case DefaultForm::kBoolean:
          SetFlag(record, field.column, ReadBool(stored, preset == "1"));
          taken = true;
          break;
        case DefaultForm::kText: {
          // Works on a copy so that a stored text that does not parse leaves the record as it was;
          // the preset is then applied below.
          ParameterRecord trial = record;
          if (!SetFromText(trial, field.column, stored.toString().toStdString())) {
            record = std::move(trial);
            taken = true;
          }
          break;
        }
        case DefaultForm::kNone: break;
      }
    }
    if (!taken) SetFromText(record, field.column, preset);
  }
}

// The project number is set before the defaults, which do not touch it unless a field with a
// default form names it.
ParameterRecord NewParameterRecord(QSettings& settings, Surface surface, int project_number) {
  ParameterRecord record;
  record.Set("Projektnummer", std::int64_t{project_number});
  ReadParameterDefaults(settings, surface, record);
  return record;
}

// Mirrors ReadParameterDefaults key for key. An empty column removes its key, so the next read
// falls back to the preset.
void SaveParameterDefaults(QSettings& settings, const ParameterRecord& record) {
  for (const ParameterField& field : ParameterFields()) {
    if (field.default_form == DefaultForm::kNone) continue;
    const QString key = SettingsKey(field);
    if (record.Empty(field.column)) {
      settings.remove(key);
      continue;
    }
    switch (field.default_form) {
      case DefaultForm::kInteger: {
        // A float kept as an integer is rounded half to even, as every rounding of the suite.
        const double value = record.Float(field.column).value_or(0.0);
        settings.setValue(key, static_cast<qlonglong>(PasRound(value)));
        break;
      }
      case DefaultForm::kBoolean:
        settings.setValue(key, record.Flag(field.column) ? 1 : 0);
        break;
      case DefaultForm::kText: settings.setValue(key, Q(ValueText(record, field.column))); break;
      case DefaultForm::kNone: break;
    }
  }
  // Flushes to the INI file at once, so another QSettings reading the same file sees the new
  // defaults.
  settings.sync();
}

// Network positions refer to kNetworkTypes: 4 is the ellipsoidal (B,L) position network, and 7 and
// 8 are the two Cartesian (X,Y,Z) GPS networks. These three hide the coordinate system, and only 8
// hides the free network. Geoid models 10 to 14 show transformation parameters, and 11 to 14 also
// need a file.
ParameterView ViewOf(const ParameterRecord& record) {
  ParameterView view;
  const int network = Position(record, "Netztyp");
  view.coordinate_system = network != 4 && network != 7 && network != 8;
  view.free_network = network != 8;
  const bool cartesian = network == 7 || network == 8;
  view.distance_scale = !cartesian;
  view.addition_constant = !cartesian;
  view.observation_lists = !cartesian;
  view.robust_factor = record.Flag("Robuste Schätzung");
  view.gps_transformation = record.Flag("GPSParameter");
  const int model = Position(record, "Quasigeoid");
  view.geoid_transformation = model >= 10 && model <= 14;
  view.geoid_file = model >= 11 && model <= 14;
  view.geoid_file_label = model == 13 ? "DFHBF Datenbank" : "GeoidDatei";
  return view;
}

// Positions 3, 5, 6 and 8 are the GPS networks in the list except position 7, the Cartesian one
// without transformation parameters.
bool GpsParameterAllowed(int network_position) {
  return network_position == 3 || network_position == 5 || network_position == 6 ||
         network_position == 8;
}

// Clears each flag whose option ViewOf hides for the new position, so a hidden option cannot stay
// switched on in the record.
void ChooseNetworkType(ParameterRecord& record, int position) {
  record.Set("Netztyp", std::int64_t{position});
  if (!GpsParameterAllowed(position)) SetFlag(record, "GPSParameter", false);
  if (position == 8) SetFlag(record, "Freies Netz", false);
  if (position == 7 || position == 8) {
    SetFlag(record, "Streckenmaßstab", false);
    SetFlag(record, "AddKonst", false);
  }
}

void ChooseGeoidModel(ParameterRecord& record, int model) {
  record.Set("Quasigeoid", std::int64_t{model});
  // These two models are given on GRS80: the record follows the list at once, so that the
  // control file never names another ellipsoid than the one shown.
  if (model == 12 || model == 14) record.Set("GeoidBezugsellipsoid", std::int64_t{6});
}

// While model 12 or 14 is chosen, the chosen position is ignored and the ellipsoid stays 6.
void ChooseGeoidEllipsoid(ParameterRecord& record, int position) {
  const int model = Position(record, "Quasigeoid");
  record.Set("GeoidBezugsellipsoid", std::int64_t{model == 12 || model == 14 ? 6 : position});
}

// Free network and distance scale exclude each other: turning one on turns the other off, while
// turning one off leaves the other as it is.
void SetFreeNetwork(ParameterRecord& record, bool on) {
  SetFlag(record, "Freies Netz", on);
  if (on) SetFlag(record, "Streckenmaßstab", false);
}

void SetDistanceScale(ParameterRecord& record, bool on) {
  SetFlag(record, "Streckenmaßstab", on);
  if (on) SetFlag(record, "Freies Netz", false);
}

// Uses the network type already in the record, so the network must be chosen first; on a network
// that does not allow it, the flag ends up off even when asked for.
void SetGpsParameter(ParameterRecord& record, bool on) {
  SetFlag(record, "GPSParameter", on && GpsParameterAllowed(Position(record, "Netztyp")));
}

// Any non-zero projection is stored as 1.
void SetProjection(ParameterRecord& record, int projection) {
  record.Set("Abbildung", std::int64_t{projection != 0 ? 1 : 0});
}

// The file is checked first, with an 80-character limit; on a problem the message is returned and
// the record is left unchanged. An empty file name clears the column instead of storing an empty
// text.
std::optional<std::string> TakeGeoidTransformation(ParameterRecord& record,
                                                   const GeoidTransformation& taken) {
  if (const auto problem = PathProblem("GeoidStuetzpunktDatei", taken.file, 80)) return problem;
  record.Set("QGdX", taken.dx);
  record.Set("QGdY", taken.dy);
  record.Set("QGdZ", taken.dz);
  record.Set("QGdM", taken.dm);
  record.Set("QGrX", taken.rx);
  record.Set("QGrY", taken.ry);
  record.Set("QGrZ", taken.rz);
  if (taken.file.empty()) {
    record.Clear("GeoidStuetzpunktDatei");
  } else {
    record.Set("GeoidStuetzpunktDatei", taken.file);
  }
  return std::nullopt;
}

namespace {

// Breaks at CR, LF or CR LF, with CR LF counting as one break. A final break yields a trailing
// empty line, and an empty memo yields one empty line; for example "a\r\nb\n" gives "a", "b" and
// "".
std::vector<std::string> SplitLines(std::string_view memo) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= memo.size(); ++i) {
    if (i == memo.size() || memo[i] == '\r' || memo[i] == '\n') {
      lines.emplace_back(memo.substr(start, i - start));
      if (i < memo.size() && memo[i] == '\r' && i + 1 < memo.size() && memo[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  return lines;
}

}  // namespace

// The list ends at the first empty line, and anything after it is ignored: "a\n\nb" gives just
// "a".
std::vector<std::string> FileListLines(std::string_view memo) {
  std::vector<std::string> lines;
  for (std::string& line : SplitLines(memo)) {
    if (line.empty()) break;
    lines.push_back(std::move(line));
  }
  return lines;
}

// A path already present anywhere, even after the blank line that ends the list, counts as
// present, and the memo is returned unchanged. Otherwise the lines are joined with LF, so CR LF
// breaks are normalised. Example: "a\n\nb\n" becomes "a\npath\n\nb".
std::string AppendToFileList(std::string_view memo, std::string_view path, bool* added) {
  std::vector<std::string> lines = SplitLines(memo);
  bool present = false;
  for (const auto& line : lines) present = present || line == path;
  if (added != nullptr) *added = !present;
  if (present) return std::string(memo);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // The new line goes where the list as written ends (before an empty line that ends it).
  std::size_t end = 0;
  while (end < lines.size() && !lines[end].empty()) ++end;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), std::string(path));
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

// Each control character, whatever its byte length, becomes one blank; every other sequence is
// copied whole, so multibyte characters are never split.
std::string BlankControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    if (IsControlAt(text, i, length)) {
      out += ' ';
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

// An empty path has no problem. The checks run in order and the first failure is returned.
// Messages show the blanked path, so control characters never appear in the text shown.
std::optional<std::string> PathProblem(std::string_view field, std::string_view path,
                                       std::size_t max_chars) {
  if (path.empty()) return std::nullopt;
  const std::string shown = BlankControlCharacters(path);
  const std::string prefix = "Feld " + Quoted(field) + ": der Pfad " + Quoted(shown);
  if (shown != path) return prefix + " enthält ein Steuerzeichen.";
  bool lossless = true;
  const std::string bytes = Utf8ToCp1252(path, &lossless);
  // The readers take a line that happens to be valid UTF-8 as UTF-8: such a path would come back
  // as another one.
  if (!lossless || DecodeTextLine(bytes) != path) {
    return prefix + " enthält Zeichen, die in Windows-1252 nicht geschrieben werden können.";
  }
  // A limit of 0 turns the length check off; the length is counted in characters, not bytes.
  if (max_chars > 0 && Utf8Length(path) > max_chars) {
    return prefix + " ist länger als " + std::to_string(max_chars) + " Zeichen.";
  }
  if (Trim(path) != path) return prefix + " beginnt oder endet mit einem Leerzeichen.";
  // Per the message, NormaliseStoredPath changes a path with a backslash or a drive letter, so any
  // difference rejects it.
  if (NormaliseStoredPath(path) != path) {
    return prefix + " enthält „\\“ oder eine Laufwerksangabe.";
  }
  return std::nullopt;
}

}  // namespace lota::shell
