/*
 * Builds one fixed, ordered list of parameter fields and derives from it the validation rules, the
 * SQLite column definitions, the CREATE TABLE statement and the column lists. ParameterRecord
 * accessors find a field by its column name and use that field's position as the index into
 * values. ParameterStore opens an existing table file, checks that the table is there and adds any
 * columns it lacks before reading or upserting one record per project number. The order of fields,
 * of record values, of SELECT columns and of bound placeholders is the same everywhere, so
 * changing the order of the Add calls changes all of them together.
 */
#include "tables/parameter_table.h"

#include <array>
#include <climits>
#include <cmath>
#include <deque>

#include "field_rules.h"
#include "sqlite_support.h"
#include "tables/table_descriptions.h"
#include "text/encoding.h"
#include "text/file_names.h"

namespace lota::tables {
namespace {

using detail::Database;
using detail::Statement;
using T = ParameterType;
using D = DefaultForm;
using C = ParameterControl;
using R = RecordForm;

// The stored defaults of the accuracy formulas (rows 1-5 of the distances and heights, 1-3 of the
// directions); the other rows start empty.
constexpr std::array<std::array<std::string_view, 5>, 5> kDistancePresets = {{
    {"0.005", "0", "0", "2E-6", "0"},
    {"0.01", "0", "0", "5E-4", "0"},
    {"0.01", "5E-5", "0", "5E-4", "0"},
    {"0.005", "0", "3E-6", "0", "0"},
    {"0.01", "0", "4E-6", "0", "0"},
}};
// Group code preset of MFST<i>MG for rows 1-5, indexed by i-1; kHeightTypes holds the TYP presets
// of MFDH rows 1-5 in the same way.
constexpr std::array<std::string_view, 5> kDistanceGroups = {"ED", "MB", "ML", "BL", "DT"};
constexpr std::array<std::string_view, 5> kHeightTypes = {"1", "1", "2", "2", "2"};
constexpr std::array<std::array<std::string_view, 5>, 5> kHeightPresets = {{
    {"0.01", "1e-2", "2e-6", "1e-2", "6e-2"},
    {"0.001", "1e-2", "2e-6", "1e-2", "6e-2"},
    {"0.002", "0", "0", "2e-6", "0"},
    {"0.002", "0", "0", "3e-6", "0"},
    {"0.002", "0", "0", "6e-6", "0"},
}};
// Entry [i-1][0] presets MFRI<i>MR and entry [i-1][1] presets MFRI<i>MQ, for rows 1-3 only.
constexpr std::array<std::array<std::string_view, 2>, 3> kDirectionPresets = {{
    {"0.0005", "0.003"},
    {"0.0003", "0.003"},
    {"0.001", "0.003"},
}};

// Fills fields once in its constructor; fields hold string_views that point either at literals or
// at strings owned by names_, so a FieldTable must outlive every view taken from it.
class FieldTable {
 public:
  FieldTable() { Build(); }
  std::vector<ParameterField> fields;

 private:
  // Generated names need storage that never moves.
  std::string_view Keep(std::string text) { return names_.emplace_back(std::move(text)); }

  void Add(ParameterField field) { fields.push_back(field); }

  // A field whose stored default has the same name as its column.
  static ParameterField Field(std::string_view column, T type, D form, std::string_view preset,
                              C control, std::string_view record, int position) {
    // settings_key stays an empty view when there is no stored default (D::kNone); Keyed can
    // replace it afterwards.
    ParameterField f;
    f.column = column;
    f.settings_key = form == D::kNone ? std::string_view() : column;
    f.type = type;
    f.default_form = form;
    f.preset = preset;
    f.control = control;
    f.record = record;
    f.position = position;
    return f;
  }
  // The helpers take the field by value and return the changed copy, so they nest, as in
  // Formed(Ranged(Field(...), 1, 8), ...).
  static ParameterField Ranged(ParameterField f, double minimum, double maximum) {
    f.minimum = minimum;
    f.maximum = maximum;
    return f;
  }
  static ParameterField Sized(ParameterField f, int size) {
    f.size = size;
    return f;
  }
  static ParameterField Formed(ParameterField f, R form) {
    f.form = form;
    return f;
  }
  static ParameterField Keyed(ParameterField f, std::string_view key) {
    f.settings_key = key;
    return f;
  }
  static ParameterField Row(ParameterField f, int row) {
    f.row = row;
    return f;
  }
  // A float edited in a line, with a stored default kept as text.
  static ParameterField Real(std::string_view column, std::string_view preset,
                             std::string_view record, int position) {
    // An empty preset means no stored default, as for the M0-Strecken field below.
    return Field(column, T::kFloat, preset.empty() ? D::kNone : D::kText, preset, C::kEdit, record,
                 position);
  }
  // Checkbox boolean with no stored default and an empty preset.
  static ParameterField Flag(std::string_view column, std::string_view record, int position) {
    return Field(column, T::kBoolean, D::kNone, "", C::kCheckBox, record, position);
  }

  void Build() {
    // The only field with C::kKey: RuleOf makes it required, ColumnDefinition makes it the primary
    // key, Store leaves it out of the update list and AddMissingColumns never adds it.
    Add(Field("Projektnummer", T::kInteger, D::kNone, "", C::kKey, "", 0));
    Add(Sized(Field("Ausdrucktitelzeile", T::kText, D::kNone, "", C::kEdit, "$AU", 1), 80));
    Add(Field("Zeilen", T::kShort, D::kInteger, "45", C::kEdit, "$RD", 2));
    Add(Field("Rand", T::kShort, D::kInteger, "0", C::kEdit, "$RD", 1));
    Add(Formed(Ranged(Field("Netztyp", T::kShort, D::kNone, "", C::kChoice, "$NT", 1), 1, 8),
               R::kNetworkCode));
    Add(Flag("Freies Netz", "$NT", 2));
    Add(Flag("Streckenmaßstab", "$NT", 3));
    Add(Formed(Flag("Robuste Schätzung", "$NT", 4), R::kInverted));
    Add(Ranged(Field("Iterationen", T::kShort, D::kInteger, "2", C::kEdit, "$NT", 5), 0, 9));
    Add(Field("Schätzfaktor", T::kFloat, D::kInteger, "5", C::kEdit, "$GW", 10));
    Add(Ranged(Field("Ellipsoid", T::kShort, D::kInteger, "1", C::kChoice, "$EL", 1), 1, 6));
    Add(Real("Mittlere Breite", "50.5", "$EL", 2));
    Add(Ranged(Field("Abbildung", T::kShort, D::kInteger, "0", C::kPair, "$KS", 2), 0, 1));
    Add(Field("Nullmeridian", T::kShort, D::kInteger, "9", C::kEdit, "$KS", 1));
    Add(Real("Y-Offset", "0", "$YO", 1));
    Add(Real("X-Offset", "0", "$XO", 1));
    Add(Field("Lagestatus", T::kShort, D::kInteger, "100", C::kEdit, "$LS", 1));
    Add(Field("Höhenstatus", T::kShort, D::kInteger, "100", C::kEdit, "$LS", 2));
    Add(Field("XY-Reihenfolge", T::kBoolean, D::kBoolean, "0", C::kCheckBox, "$PF", 0));
    // Same effect as wrapping the field in Formed before Add.
    fields.back().form = R::kSwitch;
    Add(Ranged(Field("Quasigeoid", T::kShort, D::kInteger, "0", C::kChoice, "$QG", 1), 0, 14));
    Add(Real("QGdX", "582", "$QG", 2));
    Add(Real("QGdY", "105", "$QG", 3));
    Add(Real("QGdZ", "414", "$QG", 4));
    Add(Real("QGdM", "8.3", "$QG", 5));
    Add(Real("QGrX", "3.08", "$QG", 6));
    Add(Real("QGrY", "-0.35", "$QG", 7));
    Add(Real("QGrZ", "-1.04", "$QG", 8));
    Add(Real("Alfa0", "0.1", "$GW", 4));
    Add(Real("Beta0", "80", "$GW", 8));
    Add(Real("MaxVST", "0.3", "$GW", 1));
    Add(Real("MaxVRI", "0.01", "$GW", 2));
    Add(Real("MaxVDH", "0.03", "$GW", 3));
    Add(Real("MaxEP", "0.03", "$GW", 5));
    // The stored default is looked up under a key spelled differently from the column, here
    // "MaxGrzW" for column "MaxGrzw".
    Add(Keyed(Real("MaxGrzw", "0.1", "$GW", 7), "MaxGrzW"));
    Add(Real("MaxEGP", "0.03", "$GW", 6));
    Add(Keyed(Real("MinEv", "0.05", "$GW", 9), "MinEV"));
    Add(Real("MY-Festpunkte", "1E-10", "$MA", 1));
    Add(Real("MX-Festpunkte", "1E-10", "$MA", 2));
    Add(Real("MZ-Festpunkte", "1E-10", "$MA", 3));
    Add(Real("MY-Neupunkte", "500", "$MN", 1));
    Add(Real("MX-Neupunkte", "500", "$MN", 2));
    Add(Real("MZ-Neupunkte", "500", "$MN", 3));
    Add(Real("M0-Strecken", "", "$S0", 1));
    Add(Real("M0-Richtungen", "", "$R0", 1));
    Add(Real("M0-Höhen", "", "$H0", 1));
    Add(Real("M0-Punkte", "", "$P0", 1));
    // Ten fields share record "$V0" position 2 and differ only by row 0-9.
    for (int g = 0; g < 10; ++g) {
      Add(Row(Real(Keep("M0-Vektorgruppe " + std::to_string(g)), "", "$V0", 2), g));
    }
    // Each of the nine distance rows adds a two-character group field at position 1 and the terms
    // A0, A1, A2, A3, PPM at positions 2-6; only rows 1-5 get presets. For i = 3, MFST3MG gets
    // "ML" and MFST3A1 gets "5E-5".
    for (int i = 1; i <= 9; ++i) {
      const auto n = static_cast<std::size_t>(i - 1);
      const bool preset = i <= 5;
      const std::string digit = std::to_string(i);
      ParameterField group = Sized(Field(Keep("MFST" + digit + "MG"), T::kText,
                                         preset ? D::kText : D::kNone,
                                         preset ? kDistanceGroups[n] : "", C::kEdit, "$MS", 1),
                                   2);
      // Row 1 alone also carries a lota_preset of "DI".
      if (i == 1) group.lota_preset = "DI";
      Add(Row(group, i));
      constexpr std::array<std::string_view, 5> kTerms = {"A0", "A1", "A2", "A3", "PPM"};
      for (std::size_t t = 0; t < kTerms.size(); ++t) {
        Add(Row(Real(Keep("MFST" + digit + std::string(kTerms[t])),
                     preset ? kDistancePresets[n][t] : "", "$MS", static_cast<int>(t) + 2),
                i));
      }
    }
    // Height rows: TYP is limited to 0..2 and is followed by A0-A4 at positions 2-6. For i = 2,
    // TYP gets "1" and MFDH2A0 gets "0.001".
    for (int i = 1; i <= 9; ++i) {
      const auto n = static_cast<std::size_t>(i - 1);
      const bool preset = i <= 5;
      const std::string digit = std::to_string(i);
      Add(Row(Ranged(Field(Keep("MFDH" + digit + "TYP"), T::kShort,
                           preset ? D::kInteger : D::kNone, preset ? kHeightTypes[n] : "",
                           C::kEdit, "$MH", 1),
                     0, 2),
              i));
      for (int t = 0; t < 5; ++t) {
        Add(Row(Real(Keep("MFDH" + digit + "A" + std::to_string(t)),
                     preset ? kHeightPresets[n][static_cast<std::size_t>(t)] : "", "$MH", t + 2),
                i));
      }
    }
    // Direction rows 1-9 each add MR at position 1 and MQ at position 2; rows 4-9 start empty.
    for (int i = 1; i <= 9; ++i) {
      const auto n = static_cast<std::size_t>(i - 1);
      const bool preset = i <= 3;
      const std::string digit = std::to_string(i);
      Add(Row(Real(Keep("MFRI" + digit + "MR"), preset ? kDirectionPresets[n][0] : "", "$MR", 1),
              i));
      Add(Row(Real(Keep("MFRI" + digit + "MQ"), preset ? kDirectionPresets[n][1] : "", "$MR", 2),
              i));
    }
    Add(Sized(Field("Punktdatei", T::kPath, D::kNone, "", C::kEdit, "$PD", 1), 80));
    Add(Field("PKTDAT", T::kMemo, D::kNone, "", C::kFileList, "$KF", 1));
    Add(Field("GPSDAT", T::kMemo, D::kNone, "", C::kFileList, "$GF", 1));
    Add(Field("STRDAT", T::kMemo, D::kNone, "", C::kFileList, "$SF", 1));
    Add(Field("HOEDAT", T::kMemo, D::kNone, "", C::kFileList, "$HF", 1));
    Add(Field("RTGDAT", T::kMemo, D::kNone, "", C::kFileList, "$RF", 1));
    Add(Formed(Flag("GPSParameter", "$RT", 0), R::kSwitch));
    Add(Real("RX", "-0.32", "$RT", 1));
    Add(Real("RY", "-0.13", "$RT", 2));
    Add(Real("RZ", "2.14", "$RT", 3));
    Add(Keyed(Real("DM", "-10.12", "$RT", 4), "dM"));
    // No control and no record name, so this field is never edited or written to a record line by
    // this table.
    Add(Field("ParameterFlag", T::kBoolean, D::kNone, "", C::kNone, "", 0));
    Add(Real("MinPktDist", "0.03", "$GW", 11));
    Add(Flag("AddKonst", "$NT", 6));
    Add(Ranged(Field("GeoidBezugsellipsoid", T::kShort, D::kInteger, "6", C::kChoice, "$QG", 9),
               1, 6));
    Add(Sized(Field("GeoidStuetzpunktDatei", T::kPath, D::kText, "", C::kEdit, "$QG", 10), 80));
    Add(Field("WGSDAT", T::kMemo, D::kNone, "", C::kFileList, "$WF", 1));
    // GPS point groups mirror the vector groups: record "$G0" position 2, rows 0-9.
    for (int g = 0; g < 10; ++g) {
      Add(Row(Real(Keep("M0 GPS-Punktgruppe " + std::to_string(g)), "", "$G0", 2), g));
    }
  }

  // std::deque keeps existing elements at their addresses when new ones are appended, which the
  // views handed out by Keep depend on.
  std::deque<std::string> names_;
};

// A function-local static is built on the first call, and the language guarantees that
// construction happens once even when threads race.
const FieldTable& Table() {
  static const FieldTable table;
  return table;
}

// Short fields get the 16-bit range -32768..32767 and booleans 0..1, both stored as integers; only
// text and path fields carry a size limit, and memo text has none. Only the key field is required.
detail::FieldRule RuleOf(const ParameterField& field) {
  detail::FieldRule rule;
  rule.name = field.column;
  rule.required = field.control == C::kKey;
  rule.minimum = field.minimum;
  rule.maximum = field.maximum;
  switch (field.type) {
    case T::kInteger: rule.kind = detail::StoredKind::kInteger; break;
    case T::kShort:
      rule.kind = detail::StoredKind::kInteger;
      rule.low = -32768;
      rule.high = 32767;
      break;
    case T::kBoolean:
      rule.kind = detail::StoredKind::kInteger;
      rule.low = 0;
      rule.high = 1;
      break;
    case T::kFloat: rule.kind = detail::StoredKind::kFloat; break;
    case T::kText:
    case T::kPath:
      rule.kind = detail::StoredKind::kText;
      rule.size = field.size;
      break;
    case T::kMemo: rule.kind = detail::StoredKind::kText; break;
  }
  return rule;
}

// Produces the column name, its SQLite type, the key clause where it applies and a CHECK
// constraint named after the column, built from the same rule that CheckParameterRecord applies in
// memory.
std::string ColumnDefinition(const ParameterField& field) {
  std::string definition = QuoteIdentifier(field.column);
  switch (field.type) {
    case T::kInteger:
    case T::kShort:
    case T::kBoolean: definition += " INTEGER"; break;
    case T::kFloat: definition += " REAL"; break;
    case T::kText:
    case T::kPath:
    case T::kMemo: definition += " TEXT"; break;
  }
  if (field.control == C::kKey) definition += " NOT NULL PRIMARY KEY";
  definition +=
      " CONSTRAINT " + QuoteIdentifier(field.column) + " CHECK (" + detail::CheckSql(RuleOf(field)) + ")";
  return definition;
}

// Column i of a SELECT built from this list is field i, which Find relies on when it reads by
// index.
std::string ColumnList() {
  std::string list;
  for (const auto& field : ParameterFields()) {
    if (!list.empty()) list += ", ";
    list += QuoteIdentifier(field.column);
  }
  return list;
}

}  // namespace

std::span<const ParameterField> ParameterFields() { return Table().fields; }

// Linear search with an exact, case-sensitive match; returns the first field whose column matches.
std::optional<std::size_t> FindParameterField(std::string_view column) {
  const auto fields = ParameterFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].column == column) return i;
  }
  return std::nullopt;
}

// An unknown name makes value() throw std::bad_optional_access.
const ParameterField& ParameterFieldNamed(std::string_view column) {
  return ParameterFields()[FindParameterField(column).value()];
}

// Throws for an unknown column, and at() throws std::out_of_range when values is shorter than the
// field list.
const ProjectValue& ParameterRecord::Get(std::string_view column) const {
  return values.at(FindParameterField(column).value());
}

// The value is converted to the field's stored kind before it is kept, so a later Integer or Float
// finds the expected alternative.
void ParameterRecord::Set(std::string_view column, ProjectValue value) {
  const std::size_t index = FindParameterField(column).value();
  values.at(index) = detail::Normalised(RuleOf(ParameterFields()[index]).kind, std::move(value));
}

// Only an unset value or empty text counts as empty; 0 and 0.0 do not.
bool ParameterRecord::Empty(std::string_view column) const {
  const ProjectValue& value = Get(column);
  if (std::holds_alternative<std::monostate>(value)) return true;
  const auto* text = std::get_if<std::string>(&value);
  return text != nullptr && text->empty();
}

std::string ParameterRecord::Text(std::string_view column) const {
  const auto* text = std::get_if<std::string>(&Get(column));
  return text != nullptr ? *text : std::string();
}

// A value stored as a double yields nullopt here; Float accepts both.
std::optional<std::int64_t> ParameterRecord::Integer(std::string_view column) const {
  const auto* i = std::get_if<std::int64_t>(&Get(column));
  return i != nullptr ? std::optional<std::int64_t>(*i) : std::nullopt;
}

// Integers are widened, so a short field such as Zeilen can still be read as a float.
std::optional<double> ParameterRecord::Float(std::string_view column) const {
  const ProjectValue& value = Get(column);
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
  return std::nullopt;
}

// A missing value reads as false.
bool ParameterRecord::Flag(std::string_view column) const {
  const auto value = Integer(column);
  return value.has_value() && *value != 0;
}

// Returns 0 when the project number is unset.
int ParameterRecord::Number() const {
  const auto value = Integer("Projektnummer");
  return value ? static_cast<int>(*value) : 0;
}

// A record whose value count differs from the field count is refused before any field is checked;
// otherwise the message of the first failing field in table order is returned.
std::optional<std::string> CheckParameterRecord(const ParameterRecord& record) {
  const auto fields = ParameterFields();
  if (record.values.size() != fields.size()) return "Der Parametersatz ist unvollständig.";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (auto refusal = detail::CheckValue(RuleOf(fields[i]), record.values[i])) return refusal;
  }
  return std::nullopt;
}

std::string ParameterTableSchema() {
  std::string sql = "CREATE TABLE " + QuoteIdentifier(kParameterTableName) + " (";
  bool first = true;
  for (const auto& field : ParameterFields()) {
    if (!first) sql += ", ";
    first = false;
    sql += ColumnDefinition(field);
  }
  return sql + ")";
}

// db is empty while the store is closed; file keeps the last path tried even after a failed Open.
struct ParameterStore::Impl {
  Database db;
  fs::path file;

  std::string What() const { return "Parametertabelle " + file.string(); }

  // The columns the table has (names as stored).
  bool Columns(std::vector<std::string>& names, std::string& error) {
    Statement statement;
    if (!detail::Prepare(db.get(), "SELECT name FROM pragma_table_info(?1)", statement, What(),
                         error)) {
      return false;
    }
    const std::string table(kParameterTableName);
    if (sqlite3_bind_text(statement.get(), 1, table.c_str(), static_cast<int>(table.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
      error = detail::Failure(What(), db.get());
      return false;
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
      names.emplace_back(text != nullptr ? text : "");
    }
    if (rc != SQLITE_DONE) {
      error = detail::Failure(What(), db.get());
      return false;
    }
    return true;
  }

  // Adds the fields a table of an earlier version lacks; nothing stored is touched.
  bool AddMissingColumns(std::string& error) {
    std::vector<std::string> present;
    if (!Columns(present, error)) return false;
    std::vector<std::string> additions;
    for (const auto& field : ParameterFields()) {
      bool found = false;
      for (const auto& name : present) found = found || EqualNoCase(name, field.column);
      if (!found && field.control != C::kKey) {
        additions.push_back("ALTER TABLE " + QuoteIdentifier(kParameterTableName) +
                            " ADD COLUMN " + ColumnDefinition(field));
      }
    }
    if (additions.empty()) return true;
    if (!detail::Execute(db.get(), "BEGIN IMMEDIATE", What(), error)) return false;
    for (const auto& sql : additions) {
      if (!detail::Execute(db.get(), sql, What(), error)) {
        // The rollback's own error is dropped so that error keeps the message of the failure that
        // caused it.
        std::string ignored;
        detail::Execute(db.get(), "ROLLBACK", What(), ignored);
        return false;
      }
    }
    if (!detail::Execute(db.get(), "COMMIT", What(), error)) {
      std::string ignored;
      detail::Execute(db.get(), "ROLLBACK", What(), ignored);
      return false;
    }
    return true;
  }
};

ParameterStore::ParameterStore() : impl_(std::make_unique<Impl>()) {}
ParameterStore::~ParameterStore() = default;

bool ParameterStore::IsOpen() const { return static_cast<bool>(impl_->db); }
const fs::path& ParameterStore::File() const { return impl_->file; }

// Resets the connection first so that any failure leaves the store closed. The file must already
// exist because the open uses no create flag. The connection is moved into impl_ before
// AddMissingColumns, which works on impl_->db, and it is reset again if adding columns fails.
bool ParameterStore::Open(const fs::path& data_dir, std::string& error) {
  impl_->db.reset();
  impl_->file = ResolveName(data_dir, kParameterTableFile);
  std::error_code ec;
  if (!fs::is_regular_file(impl_->file, ec)) {
    error = "Tabelle " + impl_->file.string() + " nicht gefunden.";
    return false;
  }
  Database db;
  if (!detail::OpenDatabase(impl_->file, SQLITE_OPEN_READWRITE, db, impl_->What(), error)) {
    return false;
  }
  bool found = false;
  if (!detail::HasTable(db.get(), "main", kParameterTableName, found, impl_->What(), error)) {
    return false;
  }
  if (!found) {
    error = impl_->What() + ": keine Tabelle " + std::string(kParameterTableName);
    return false;
  }
  impl_->db = std::move(db);
  if (!impl_->AddMissingColumns(error)) {
    impl_->db.reset();
    return false;
  }
  return true;
}

// Returns true with an empty record when no row matches. Only the first row is read, and
// Projektnummer is the primary key, so there is at most one.
bool ParameterStore::Find(int number, std::optional<ParameterRecord>& record, std::string& error) {
  record.reset();
  if (!IsOpen()) {
    error = "Die Parametertabelle ist nicht geöffnet.";
    return false;
  }
  Statement statement;
  if (!detail::Prepare(impl_->db.get(),
                       "SELECT " + ColumnList() + " FROM " + QuoteIdentifier(kParameterTableName) +
                           " WHERE \"Projektnummer\" = ?",
                       statement, impl_->What(), error)) {
    return false;
  }
  if (sqlite3_bind_int64(statement.get(), 1, number) != SQLITE_OK) {
    error = detail::Failure(impl_->What(), impl_->db.get());
    return false;
  }
  const int rc = sqlite3_step(statement.get());
  if (rc == SQLITE_ROW) {
    ParameterRecord row;
    const auto fields = ParameterFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Result column i lines up with field i because the SELECT lists columns in the same order.
      row.values[i] =
          detail::ColumnValue(statement.get(), static_cast<int>(i), RuleOf(fields[i]).kind);
    }
    record = std::move(row);
    return true;
  }
  if (rc == SQLITE_DONE) return true;
  error = detail::Failure(impl_->What(), impl_->db.get());
  return false;
}

// Upserts the record: a new project number inserts a row, and an existing one updates every column
// except Projektnummer, whose value in excluded.* equals the one already stored. Values are
// checked against the field rules before any SQL is built.
bool ParameterStore::Store(const ParameterRecord& record, std::string& error) {
  if (!IsOpen()) {
    error = "Die Parametertabelle ist nicht geöffnet.";
    return false;
  }
  if (const auto refusal = CheckParameterRecord(record)) {
    error = *refusal;
    return false;
  }
  std::string placeholders;
  std::string updates;
  for (const auto& field : ParameterFields()) {
    // One placeholder per field, the key included, matching the column list of the INSERT.
    placeholders += placeholders.empty() ? "?" : ", ?";
    if (field.control == C::kKey) continue;
    if (!updates.empty()) updates += ", ";
    updates += QuoteIdentifier(field.column) + " = excluded." + QuoteIdentifier(field.column);
  }
  const std::string sql = "INSERT INTO " + QuoteIdentifier(kParameterTableName) + " (" +
                          ColumnList() + ") VALUES (" + placeholders +
                          ") ON CONFLICT (\"Projektnummer\") DO UPDATE SET " + updates;
  Statement statement;
  if (!detail::Prepare(impl_->db.get(), sql, statement, impl_->What(), error)) return false;
  // SQLite parameters count from 1, and record.values is in column list order.
  for (std::size_t i = 0; i < record.values.size(); ++i) {
    if (detail::BindValue(statement.get(), static_cast<int>(i + 1), record.values[i]) != SQLITE_OK) {
      error = detail::Failure(impl_->What(), impl_->db.get());
      return false;
    }
  }
  if (sqlite3_step(statement.get()) != SQLITE_DONE) {
    error = detail::Failure(impl_->What(), impl_->db.get());
    return false;
  }
  return true;
}

}  // namespace lota::tables
