// The geoid transformation table GEOIDTRF.DAT: named parameter sets for the transformation from
// the reference ellipsoid of a geoid model to GRS80 (three translations, three rotations, a
// scale) with the geoid data file of each set. The user keeps the sets once for all projects and
// takes one of them over into a project's adjustment parameters.
//
// The file lives in the user's data directory. It is Windows-1252 text with CR LF, one record per
// line, the ten character fields in their fixed order, each enclosed in double quotes and
// separated by commas; a double quote inside a value is written twice:
//
//   "DHDN Rauenberg","582","105","414","3.08","-0.35","-1.04","8.3","/geoid/x.BIN","Stand 2004"
//
// So commas, quotes (the arc-second sign) and blanks at either end of a value survive. A line
// break never reaches the file (typed or pasted ones become blanks, a file name holding one is
// refused), and no value is ever longer than its field: longer text is refused, never cut.
// Reading also takes unquoted fields and lines with fewer than ten fields (the missing ones are
// empty), so a plain delimited file of an older installation can be seeded in; empty lines are
// passed over.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lota::shell {

namespace fs = std::filesystem;

inline constexpr std::string_view kGeoidTableFileName = "GEOIDTRF.DAT";

// The fields of a record, in file order (field numbers 1 to 10 are these plus one).
enum GeoidField : int {
  kGeoidBezeichnung,  // name of the parameter set
  kGeoidDX,           // translations in metres, as decimal text
  kGeoidDY,
  kGeoidDZ,
  kGeoidRX,           // rotations in arc seconds
  kGeoidRY,
  kGeoidRZ,
  kGeoidDM,           // scale difference in ppm
  kGeoidDatei,        // full path of the geoid data file
  kGeoidBemerkung,    // remark
};
inline constexpr int kGeoidFieldCount = 10;

struct GeoidFieldInfo {
  std::string_view name;   // field name
  std::size_t length;      // most characters the field holds
  std::string_view title;  // column title of the grid
};
// The ten fields in file order.
const std::array<GeoidFieldInfo, kGeoidFieldCount>& GeoidFields();

// One record: the text of each field (UTF-8), in file order.
using GeoidRecord = std::array<std::string, kGeoidFieldCount>;

// What "Übernehmen" hands over to the adjustment parameters.
struct GeoidTransformation {
  double dx = 0, dy = 0, dz = 0;  // m
  double dm = 0;                  // ppm (scale)
  double rx = 0, ry = 0, rz = 0;  // rotations as the table holds them (arc seconds)
  std::string file;               // GeoidStuetzpunktDatei
};

// The file name field of the adjustment parameters holds at most this many characters; a longer
// `Datei` is refused on taking a set over rather than cut.
inline constexpr std::size_t kTakenFileMaxLength = 80;

// Where the table lives: <data_dir>/GEOIDTRF.DAT (found without regard to case). When it is
// missing there it is seeded from a copy in `program_dir` (found without regard to case), else
// created empty; `data_dir` is created when missing, and an existing file is never touched.
// An empty path with a German message when the file can neither be found nor made.
fs::path GeoidTableFile(const fs::path& data_dir, const fs::path& program_dir, std::string& error);

// The comma rule of the first eight fields (Bezeichnung to dM): the first comma of the text, if
// any, becomes a point; only the first. Other fields come back unchanged. Applied once to each
// value the user enters, never to a value already stored.
bool CommaRuleApplies(int field);
std::string ApplyCommaRule(int field, std::string text);

// A value as the user typed or pasted it, made fit for the field: in every field but `Datei`
// the control characters (U+0000–U+001F, U+007F, U+0080–U+009F, line breaks among them) become
// blanks, then the comma rule is applied. `Datei` is taken as given (see CheckGeoidField).
std::string PrepareGeoidValue(int field, std::string text);

// Why `text` cannot be stored in `field`, as a German message naming the field; empty when it
// can. Refused: text longer than the field (characters counted), characters Windows-1252 cannot
// hold, and control characters (in `Datei`, where a changed character would name another file;
// the other fields never hold one after PrepareGeoidValue).
std::string CheckGeoidField(int field, std::string_view text);

// One record as a line of the file (without the line end), and back. ParseGeoidLine gives false
// with a German reason when the line is damaged (an open quote, text after a closing quote, more
// than ten fields) or a value cannot be stored (see CheckGeoidField).
std::string FormatGeoidLine(const GeoidRecord& record);
bool ParseGeoidLine(std::string_view line, GeoidRecord& record, std::string& error);

// Reads the whole table. False with a German message naming the file (and the line) when the
// file cannot be read or a line is damaged; `records` then holds the records before that line.
bool ReadGeoidTable(const fs::path& path, std::vector<GeoidRecord>& records, std::string& error);

// Writes the whole table through a temporary name and a rename, so the file is never half
// written. A value that cannot be stored, a file without write permission or a failed write
// gives false with a German message; the file then stays as it was.
bool WriteGeoidTable(const fs::path& path, const std::vector<GeoidRecord>& records,
                     std::string& error);

// A field's text as a number: trimmed, C locale, decimal point, optional sign and exponent.
// Nothing for empty text, anything else that is no finite number.
std::optional<double> ParseGeoidNumber(std::string_view text);

// "Übernehmen": the seven numbers and the file name of `record`, all or nothing. The numbers are
// converted in the order dX, dY, dZ, rX, rY, rZ, dM; the first that is empty or no number gives
// nothing and a German message naming its column, and so does a file name longer than the file
// name field of the adjustment parameters.
std::optional<GeoidTransformation> TakeGeoidTransformation(const GeoidRecord& record,
                                                           std::string& error);

}  // namespace lota::shell
