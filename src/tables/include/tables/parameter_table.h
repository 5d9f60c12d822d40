// The parameter table LOTAPROJ (LOTAPROJ.DB in the user's data directory): one record per project
// with every control parameter of its adjustment.
//
// One field table describes each field: its column name, the settings key of its stored default
// (the two differ in case and spelling for a few fields, and INI keys are case-sensitive), its type
// and field rule, the default a new record takes when no stored default exists, the kind of control
// that edits it, and the record and position of the control file that carries it. The SQLite
// schema, the field checks before storing, the stored defaults, the dialog and the control-file
// writer all read this one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tables/project_tables.h"

namespace lota::tables {

enum class ParameterType {
  kInteger,  // 32-bit signed integer
  kShort,    // 16-bit signed integer
  kBoolean,  // stored as 0 / 1
  kFloat,    // 64-bit floating point
  kText,     // at most `size` characters
  kPath,     // a file path of at most `size` characters
  kMemo,     // a list of file paths, one per line, no limit
};

// How a stored default is kept in the settings (section LOTAPAR).
enum class DefaultForm {
  kNone,     // the field has no stored default: a new record leaves it empty
  kInteger,  // a decimal integer; a float field is rounded half to even
  kText,     // the value's text
  kBoolean,  // 0 / 1
};

// The control that edits a field in the parameter dialog.
enum class ParameterControl {
  kNone,      // kept in the table, not shown
  kKey,       // the project number, shown read-only
  kEdit,      // a line of text (numbers, text, file names)
  kCheckBox,
  kChoice,    // a drop-down list; the field holds the list position
  kPair,      // two check boxes of which exactly one is on
  kFileList,  // a multi-line list of paths
};

// How the control file takes a field's value.
enum class RecordForm {
  kValue,        // the value's text
  kNetworkCode,  // the network type code of the list position
  kInverted,     // a boolean written as 0 when set, 1 when not (robust estimation -> mode)
  kSwitch,       // decides whether the record is written at all; not written itself
};

struct ParameterField {
  std::string_view column;        // as stored, e.g. "Robuste Schätzung"
  std::string_view settings_key;  // of the stored default; empty when there is none
  ParameterType type = ParameterType::kFloat;
  int size = 0;                   // characters of a text or path field
  DefaultForm default_form = DefaultForm::kNone;
  // The value of a new record when the stored default is absent (text form; "" none) and, when it
  // differs on the LOTA surface, the value there.
  std::string_view preset;
  std::string_view lota_preset;
  // The field rule: the allowed range of a number (none: any value of its type).
  std::optional<double> minimum;
  std::optional<double> maximum;
  ParameterControl control = ParameterControl::kEdit;
  // The control-file record ("$GW"), the row of a repeated record (formula 1-9, group 0-9; -1 for
  // a single record), the 1-based position of the value among the record's values, and the form.
  std::string_view record;
  int row = -1;
  int position = 0;
  RecordForm form = RecordForm::kValue;
};

// Every field in its stored order.
std::span<const ParameterField> ParameterFields();
// The index of a field in ParameterFields(), or nothing for an unknown column name.
std::optional<std::size_t> FindParameterField(std::string_view column);
const ParameterField& ParameterFieldNamed(std::string_view column);  // the name must exist

// A record of LOTAPROJ: one value per field (integers and booleans as integers, floats as
// doubles, text, paths and memos as UTF-8 text).
struct ParameterRecord {
  std::vector<ProjectValue> values = std::vector<ProjectValue>(ParameterFields().size());

  const ProjectValue& Get(std::string_view column) const;
  void Set(std::string_view column, ProjectValue value);
  void Clear(std::string_view column) { Set(column, std::monostate{}); }
  bool Empty(std::string_view column) const;
  std::string Text(std::string_view column) const;  // "" without a value
  std::optional<std::int64_t> Integer(std::string_view column) const;
  std::optional<double> Float(std::string_view column) const;
  bool Flag(std::string_view column) const;  // false without a value
  int Number() const;                        // Projektnummer, 0 without one

  bool operator==(const ParameterRecord&) const = default;
};

// The German message for the first value that breaks its field rule (a number outside its range
// or its integer type, a text longer than its field, a value of the wrong kind), or nothing.
std::optional<std::string> CheckParameterRecord(const ParameterRecord& record);

// The CREATE TABLE statement of LOTAPROJ (each field with a named CHECK of its rule).
std::string ParameterTableSchema();

// The parameter table of a data directory. Every failure comes back as false plus a German
// message; a locked file is waited for a few seconds.
class ParameterStore {
 public:
  ParameterStore();
  ~ParameterStore();
  ParameterStore(const ParameterStore&) = delete;
  ParameterStore& operator=(const ParameterStore&) = delete;

  // Opens LOTAPROJ.DB of `data_dir` (found without regard to case). A table made before the
  // fields were added gets the missing columns, in one transaction.
  bool Open(const fs::path& data_dir, std::string& error);
  bool IsOpen() const;
  const fs::path& File() const;

  bool Find(int number, std::optional<ParameterRecord>& record, std::string& error);
  // Inserts the record or replaces the one of its number; refused when a field rule is broken.
  bool Store(const ParameterRecord& record, std::string& error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lota::tables
