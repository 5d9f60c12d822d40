/*
 * Turns a ParameterRecord into the text of a control file and writes that text into the project
 * directory. ComposeControlFile checks the network type first, then feeds one record key after
 * another through a Composer that appends lines. The Composer keeps only the first refusal, and a
 * refused file gives only that message, never partial text. The rest of the file finds the geoid
 * file as it will be opened, fills empty offsets with zero, and writes the file atomically.
 */
#include "shell/control_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "text/encoding.h"
#include "text/file_names.h"
#include "text/text_file.h"

namespace lota::shell {
namespace {

using tables::ParameterField;
using tables::ParameterFields;
using tables::ParameterType;
using tables::RecordForm;

// Wraps names in German quotation marks for the refusal messages shown to the user.
std::string Quoted(std::string_view text) { return "„" + std::string(text) + "“"; }

// One value of a record line; the column is kept so that a refusal can name the empty field.
struct Value {
  std::string_view column;  // empty for a value the writer adds itself
  std::string text;
};

// Collects the record lines in order while tracking the first refusal; it holds a reference to the
// record, so it must not outlive it.
class Composer {
 public:
  explicit Composer(const ParameterRecord& record) : record_(record) {}

  bool Refused() const { return refusal_.has_value(); }
  const std::optional<std::string>& Refusal() const { return refusal_; }
  std::string Text() const { return text_; }

  // The first refusal wins, so the user sees the earliest problem in file order rather than the
  // last one.
  void Refuse(std::string message) {
    if (!refusal_) refusal_ = std::move(message);
  }

  // The values of record `key` (row `row` of a repeated one) up to `last_position`, in their
  // positions.
  std::vector<Value> Values(std::string_view key, int row = -1, int last_position = INT_MAX) const {
    // Switch-form fields are left out here; their values never appear as positional values.
    std::vector<const ParameterField*> fields;
    for (const ParameterField& field : ParameterFields()) {
      if (field.record == key && field.row == row && field.form != RecordForm::kSwitch &&
          field.position <= last_position) {
        fields.push_back(&field);
      }
    }
    // The fields table may list positions in any order, so sorting by position fixes the order of
    // values on the line.
    std::sort(fields.begin(), fields.end(),
              [](const auto* a, const auto* b) { return a->position < b->position; });
    std::vector<Value> values;
    for (const ParameterField* field : fields) values.push_back({field->column, Text(*field)});
    return values;
  }

  // One record line: the key and the values joined by single blanks. Empty values at the end are
  // left out; an empty value before a further value refuses the file.
  void Line(std::string_view key, const std::vector<Value>& values) {
    // Example: values "a", "", "" give "KEY a", but "a", "", "c" refuses the file because a blank
    // would shift "c" into the wrong position.
    std::size_t count = values.size();
    while (count > 0 && values[count - 1].text.empty()) --count;
    std::string line(key);
    for (std::size_t i = 0; i < count; ++i) {
      if (values[i].text.empty()) {
        Refuse("Das Feld " + Quoted(values[i].column) + " ist leer, im Satz " + std::string(key) +
               " folgen aber weitere Werte. Bitte einen Wert eintragen.");
        // Nothing is appended for a refused line; the lines after it are still built, but their
        // text is discarded.
        return;
      }
      line += ' ';
      line += values[i].text;
    }
    Raw(line);
  }

  // A record whose rest is a path.
  void PathLine(std::string_view key, std::string_view column, const std::string& path,
                std::size_t max_chars) {
    if (const auto problem = PathProblem(column, path, max_chars)) {
      Refuse(*problem);
      return;
    }
    Raw(std::string(key) + " " + path);
  }

  void Raw(const std::string& line) { text_ += line + "\n"; }

 private:
  // The record form wins over the field type, so a boolean with inverted form still yields "0"
  // when the flag is set.
  std::string Text(const ParameterField& field) const {
    switch (field.form) {
      case RecordForm::kNetworkCode: {
        // A column with no valid network code gives an empty value, which Line then treats as
        // missing.
        const auto code = NetworkCode(static_cast<int>(record_.Integer(field.column).value_or(0)));
        return code ? std::to_string(*code) : std::string();
      }
      case RecordForm::kInverted: return record_.Flag(field.column) ? "0" : "1";
      case RecordForm::kSwitch:
      case RecordForm::kValue: break;
    }
    switch (field.type) {
      case ParameterType::kBoolean: return record_.Flag(field.column) ? "1" : "0";
      case ParameterType::kText: return BlankControlCharacters(ValueText(record_, field.column));
      default: return ValueText(record_, field.column);
    }
  }

  const ParameterRecord& record_;
  std::string text_;
  std::optional<std::string> refusal_;
};

bool OneOf(int code, std::initializer_list<int> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

ControlFileText ComposeControlFile(const ParameterRecord& record) {
  ControlFileText out;
  // This is checked before any line exists, so a missing network type yields only this message.
  const auto code = NetworkCode(static_cast<int>(record.Integer("Netztyp").value_or(0)));
  if (!code) {
    out.refusal = "Kein Netztyp gewählt. Bitte auf Seite 1 einen Netztyp auswählen.";
    return out;
  }
  Composer c(record);
  c.Line("$RD", c.Values("$RD"));
  c.Line("$AU", c.Values("$AU"));
  c.Line("$NT", c.Values("$NT"));
  c.Line("$EL", c.Values("$EL"));
  const int model = static_cast<int>(record.Integer("Quasigeoid").value_or(0));
  // Types 10 to 14 carry the transformation, 11 to 14 also the model's ellipsoid and, as the rest
  // of the line, its file.
  const int qg_values = model >= 11 && model <= 14 ? 10 : model == 10 ? 8 : 1;
  // The geoid file is checked only for models 11 to 14, against at most 80 characters.
  if (const auto problem = qg_values == 10 ? PathProblem("GeoidStuetzpunktDatei",
                                                         record.Text("GeoidStuetzpunktDatei"), 80)
                                           : std::nullopt) {
    c.Refuse(*problem);
  }
  c.Line("$QG", c.Values("$QG", -1, qg_values));
  c.Line("$GW", c.Values("$GW"));
  for (int i = 1; i <= 9; ++i) {
    // Each of the nine rows gets a line only when its own key value is set; unused rows leave no
    // line.
    if (record.Float("MFRI" + std::to_string(i) + "MR").value_or(0.0) > 0.0) {
      c.Line("$MR", c.Values("$MR", i));
    }
  }
  for (int i = 1; i <= 9; ++i) {
    if (!record.Empty("MFST" + std::to_string(i) + "MG")) c.Line("$MS", c.Values("$MS", i));
  }
  for (int i = 1; i <= 9; ++i) {
    if (record.Integer("MFDH" + std::to_string(i) + "TYP").value_or(0) != 0) {
      c.Line("$MH", c.Values("$MH", i));
    }
  }
  c.Line("$MA", c.Values("$MA"));
  c.Line("$MN", c.Values("$MN"));
  for (const char* key : {"$S0", "$R0", "$H0", "$P0"}) c.Line(key, c.Values(key));
  for (const char* key : {"$V0", "$G0"}) {
    // Group rows 0 to 9 are written only when their last value is filled. The group number then
    // goes first, so group 3 gives "$V0 3 …".
    for (int g = 0; g <= 9; ++g) {
      std::vector<Value> values = c.Values(key, g);
      if (values.empty() || values.back().text.empty()) continue;
      values.insert(values.begin(), Value{{}, std::to_string(g)});
      c.Line(key, values);
    }
  }
  if (record.Flag("GPSParameter")) {
    std::vector<Value> values = c.Values("$RT");
    values.push_back({{}, "0"});  // the parameters are given, not estimated
    c.Line("$RT", values);
  }
  if (!record.Empty("Punktdatei")) c.PathLine("$PD", "Punktdatei", record.Text("Punktdatei"), 80);
  c.Line("$YO", c.Values("$YO"));
  c.Line("$XO", c.Values("$XO"));
  c.Line("$KS", c.Values("$KS"));
  // This flag writes a fixed line rather than going through the fields table.
  if (record.Flag("XY-Reihenfolge")) c.Raw("$PF 1");
  c.Line("$LS", c.Values("$LS"));
  const struct {
    const char* key;
    const char* column;
    std::initializer_list<int> codes;  // empty: every network type
  } kLists[] = {
      {"$KF", "PKTDAT", {}},
      {"$GF", "GPSDAT", {3, 50, 51, 6, 7}},
      {"$WF", "WGSDAT", {2, 3}},
      {"$SF", "STRDAT", {2, 3, 4, 50, 51}},
      {"$HF", "HOEDAT", {1, 3, 50, 51}},
      {"$RF", "RTGDAT", {2, 3, 4, 50, 51}},
  };
  for (const auto& list : kLists) {
    // Example: with network code 2, the $KF, $WF, $SF and $RF lists are written, while $GF and $HF
    // are skipped.
    if (list.codes.size() > 0 && !OneOf(*code, list.codes)) continue;
    // Each line of the stored list becomes its own record, so a list of three files gives three
    // lines with the same key.
    for (const std::string& path : FileListLines(record.Text(list.column))) {
      c.PathLine(list.key, list.column, path, 0);
    }
  }
  // Closes the record list. It is appended even after a refusal, but that text is then dropped.
  c.Raw("$$$");
  if (c.Refused()) {
    out.refusal = c.Refusal();
  } else {
    out.text = c.Text();
  }
  return out;
}

}  // namespace lota::shell

namespace lota::shell {

fs::path GeoidFileAsOpened(int model, std::string_view name, const fs::path& program_dir,
                           const fs::path& project_dir) {
  // Only model 11 with a bare name (no slash of either kind) is looked up beside the program.
  // Every other name is a stored path relative to the project.
  if (model == 11 && name.find('/') == std::string_view::npos &&
      name.find('\\') == std::string_view::npos) {
    return ResolveName(program_dir, fs::path(std::string(name)));
  }
  return ResolveName(project_dir, fs::path(NormaliseStoredPath(name)));
}

std::optional<std::string> MissingGeoidFile(const ParameterRecord& record,
                                            const fs::path& program_dir,
                                            const fs::path& project_dir) {
  const int model = static_cast<int>(record.Integer("Quasigeoid").value_or(0));
  // Only models 11 and 12 are checked here; other models never report a missing file.
  if (model != 11 && model != 12) return std::nullopt;
  const std::string name(Trim(record.Text("GeoidStuetzpunktDatei")));
  std::error_code ec;
  // An empty name and a name that is not a regular file give the same message. The error code
  // keeps filesystem errors from throwing.
  if (!name.empty() &&
      fs::is_regular_file(GeoidFileAsOpened(model, name, program_dir, project_dir), ec)) {
    return std::nullopt;
  }
  return "Keine Geoid Stützpunktdatei angegeben.";
}

void FillEmptyOffsets(ParameterRecord& record) {
  for (const char* column : {"Y-Offset", "X-Offset"}) {
    // Only empty offsets are set to 0.0; values that are already filled stay as they are.
    if (record.Empty(column)) record.Set(column, 0.0);
  }
}

bool WriteControlFile(const fs::path& project_dir, const std::string& text, std::string& error) {
  const fs::path file = ResolveName(project_dir, "LOTA.EIN");
  // Cleared first so that a stale errno from earlier calls is not reported as the cause of this
  // failure.
  errno = 0;
  if (WriteTextFileAtomically(file, text)) return true;
  error = "Kann " + file.string() + " nicht schreiben" +
          (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) + ".";
  return false;
}

}  // namespace lota::shell
