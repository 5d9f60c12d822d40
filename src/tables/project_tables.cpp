/*
 * Holds the fixed column list of the project table, converts dates between ISO and German text,
 * and creates table files or seeds working tables from templates. ProjectStore wraps one SQLite
 * connection: Open opens the project file and attaches the parameter file as schema "parameters",
 * so that Delete can remove a project from both files in one transaction. Records keep their
 * values in kFields order, which is also the order of every SELECT column list and of the bound
 * placeholders. Impl::Query carries every read and Impl::Transaction every write.
 */
#include "tables/project_tables.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "field_rules.h"
#include "sqlite_support.h"
#include "tables/parameter_table.h"
#include "tables/table_descriptions.h"
#include "text/file_commit.h"
#include "text/file_names.h"

namespace lota::tables {
namespace {

using detail::Database;
using detail::Statement;

// The entry order is the column order of the table and the index order of ProjectRecord::values.
constexpr std::array<ProjectFieldDescriptor, kProjectFieldCount> kFields = {{
    {"Projektbezeichnung", ProjectFieldType::kText, 40, false, {}, ""},
    {"Projektnummer", ProjectFieldType::kInteger, 0, true, 99999999.0, "0"},
    {"Gemarkung", ProjectFieldType::kText, 30, false, {}, ""},
    {"Katasteramt", ProjectFieldType::kText, 30, false, {}, ""},
    {"Vermessungsstelle", ProjectFieldType::kText, 30, false, {}, ""},
    {"BearbeiterID", ProjectFieldType::kText, 25, false, {}, ""},
    {"BearbeiterAD", ProjectFieldType::kText, 25, false, {}, ""},
    {"Beginn", ProjectFieldType::kDate, 0, false, {}, ""},
    {"Ende", ProjectFieldType::kDate, 0, false, {}, ""},
    {"Y-Gebiet", ProjectFieldType::kFloat, 0, false, {}, "0.000"},
    {"H-Gebiet", ProjectFieldType::kFloat, 0, false, {}, "0.000"},
    {"Projektverzeichnis", ProjectFieldType::kText, 128, false, {}, ""},
    {"R1", ProjectFieldType::kFloat, 0, true, 10.0, "0.0000"},
    {"R2", ProjectFieldType::kFloat, 0, true, 10.0, "0.0000"},
    {"R3", ProjectFieldType::kFloat, 0, true, 10.0, "0.0000"},
    {"R4", ProjectFieldType::kFloat, 0, true, 10.0, "0.0000"},
    {"Querabw", ProjectFieldType::kFloat, 0, false, 1.0, "0.000"},
    {"S1", ProjectFieldType::kFloat, 0, false, 10.0, "0.000"},
    {"S2", ProjectFieldType::kFloat, 0, false, 10.0, "0.000"},
    {"S3", ProjectFieldType::kFloat, 0, false, 10.0, "0.000"},
    {"S4", ProjectFieldType::kFloat, 0, false, 10.0, "0.000"},
    {"Zeilen/Seite", ProjectFieldType::kShort, 0, false, {}, ""},
    {"Rand", ProjectFieldType::kShort, 0, false, {}, ""},
    {"MaxST", ProjectFieldType::kFloat, 0, false, {}, "0.000"},
    {"MaxRI", ProjectFieldType::kFloat, 0, false, {}, "0.0000"},
    {"MaxQA", ProjectFieldType::kFloat, 0, false, {}, "0.000"},
    {"MaxDH", ProjectFieldType::kFloat, 0, false, {}, "0.000"},
    {"LST", ProjectFieldType::kInteger, 0, false, 999.0, "0"},
}};

// Only the member functions here use it; outside code goes through ProjectFields.
const std::array<ProjectFieldDescriptor, kProjectFieldCount>& AllFields() { return kFields; }

// Indexed by the numeric value of ProjectSort, so the enumerators must keep this order.
constexpr std::array<std::string_view, kProjectSortCount> kSortFields = {
    "Projektnummer", "Projektbezeichnung", "Beginn",      "BearbeiterID",
    "BearbeiterAD",  "Gemarkung",          "Katasteramt", "Vermessungsstelle"};

// Gregorian leap rule: 1900 gives 28 days in February and 2000 gives 29. month must be 1..12,
// which ValidDate checks before calling.
int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Accepts only ASCII digits and has no overflow guard; callers pass at most four characters. On
// failure value may hold a partial number.
bool Digits(std::string_view text, int& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

std::string ColumnList() {
  std::string list;
  for (const auto& field : AllFields()) {
    if (!list.empty()) list += ", ";
    list += QuoteIdentifier(field.name);
  }
  return list;
}

// Dates are stored as text and flagged as ISO dates; required and maximum come straight from the
// descriptor.
detail::FieldRule RuleOf(const ProjectFieldDescriptor& field) {
  detail::FieldRule rule;
  rule.name = field.name;
  rule.required = field.required;
  rule.maximum = field.maximum;
  switch (field.type) {
    case ProjectFieldType::kInteger: rule.kind = detail::StoredKind::kInteger; break;
    case ProjectFieldType::kShort:
      rule.kind = detail::StoredKind::kInteger;
      rule.low = -32768;
      rule.high = 32767;
      break;
    case ProjectFieldType::kText:
      rule.kind = detail::StoredKind::kText;
      rule.size = field.size;
      break;
    case ProjectFieldType::kFloat: rule.kind = detail::StoredKind::kFloat; break;
    case ProjectFieldType::kDate:
      rule.kind = detail::StoredKind::kText;
      rule.iso_date = true;
      break;
  }
  return rule;
}

// Projektnummer also becomes the primary key, and LST defaults to 100 in the database, the same
// value NewProjectRecord sets.
std::string ColumnDefinition(const ProjectFieldDescriptor& field) {
  std::string definition = QuoteIdentifier(field.name);
  switch (field.type) {
    case ProjectFieldType::kInteger:
    case ProjectFieldType::kShort: definition += " INTEGER"; break;
    case ProjectFieldType::kFloat: definition += " REAL"; break;
    case ProjectFieldType::kText:
    case ProjectFieldType::kDate: definition += " TEXT"; break;
  }
  if (field.required) definition += " NOT NULL";
  if (field.name == "Projektnummer") definition += " PRIMARY KEY";
  if (field.name == "LST") definition += " DEFAULT 100";
  definition += " CONSTRAINT " + QuoteIdentifier(field.name) + " CHECK (" + detail::CheckSql(RuleOf(field)) + ")";
  return definition;
}

// Deletes any file already at path, ignoring errors, and creates a fresh database holding the
// single table. It closes explicitly so that an error on close is reported too.
bool CreateTableFile(const fs::path& path, const std::string& create_sql, std::string& error) {
  std::error_code ec;
  fs::remove(path, ec);
  Database db;
  const std::string what = "Kann Tabelle " + path.string() + " nicht anlegen";
  if (!detail::OpenDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, db, what, error)) {
    return false;
  }
  if (!detail::Execute(db.get(), create_sql, what, error)) return false;
  return detail::CloseDatabase(db, what, error);
}

// Keeps a lone "/" so the root stays non-empty; "data//" becomes "data".
std::string StripTrailingSlashes(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// When both paths exist they are compared by file identity; otherwise, or if that check fails, the
// texts are compared after trailing slashes are removed. An empty stored directory never matches.
bool SameDirectory(const std::string& a, const fs::path& b) {
  std::error_code ec;
  if (!a.empty() && fs::exists(a, ec) && fs::exists(b, ec)) {
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  }
  return !a.empty() && StripTrailingSlashes(a) == StripTrailingSlashes(b.string());
}

}  // namespace

const std::array<ProjectFieldDescriptor, kProjectFieldCount>& ProjectFields() {
  return AllFields();
}

// An unknown name returns fields.size(), which Get and Set treat as out of range.
std::size_t ProjectFieldIndex(std::string_view name) {
  const auto& fields = AllFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name == name) return i;
  }
  return fields.size();  // an unknown name is a programming error; Get/Set check it
}

// An unknown field yields a shared, default-constructed value instead of throwing.
const ProjectValue& ProjectRecord::Get(std::string_view field) const {
  static const ProjectValue kNone;
  const std::size_t index = ProjectFieldIndex(field);
  return index < values.size() ? values[index] : kNone;
}

// Setting an unknown field does nothing.
void ProjectRecord::Set(std::string_view field, ProjectValue value) {
  const std::size_t index = ProjectFieldIndex(field);
  if (index < values.size()) {
    values[index] = detail::Normalised(RuleOf(AllFields()[index]).kind, std::move(value));
  }
}

std::string ProjectRecord::Text(std::string_view field) const {
  const auto* text = std::get_if<std::string>(&Get(field));
  return text != nullptr ? *text : std::string();
}

std::optional<std::int64_t> ProjectRecord::Integer(std::string_view field) const {
  if (const auto* i = std::get_if<std::int64_t>(&Get(field))) return *i;
  return std::nullopt;
}

std::optional<double> ProjectRecord::Float(std::string_view field) const {
  if (const auto* d = std::get_if<double>(&Get(field))) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&Get(field))) return static_cast<double>(*i);
  return std::nullopt;
}

// Returns 0 when the number is unset or does not fit in an int.
int ProjectRecord::Number() const {
  const auto number = Integer("Projektnummer");
  if (!number || *number < INT_MIN || *number > INT_MAX) return 0;
  return static_cast<int>(*number);
}

// The && chain checks month before DaysInMonth runs, which keeps its array index within 0..11.
bool ValidDate(const Date& date) {
  return date.year >= 1 && date.year <= 9999 && date.month >= 1 && date.month <= 12 &&
         date.day >= 1 && date.day <= DaysInMonth(date.year, date.month);
}

// Four-digit year and two-digit month and day, zero-padded, as DateFromIso expects.
std::string IsoDate(const Date& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

// Accepts exactly ten characters with dashes at offsets 4 and 7 and digits elsewhere, and the date
// must exist in the calendar.
std::optional<Date> DateFromIso(std::string_view iso) {
  Date date;
  if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-' || !Digits(iso.substr(0, 4), date.year) ||
      !Digits(iso.substr(5, 2), date.month) || !Digits(iso.substr(8, 2), date.day) ||
      !ValidDate(date)) {
    return std::nullopt;
  }
  return date;
}

std::string GermanDate(const Date& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
  return text;
}

// Needs two dots; the day and month have one or two digits and the year two or four. A two-digit
// year below 70 maps to 20xx, so "69" gives 2069 and "70" gives 1970. An empty part, or a third
// dot in the year part, fails Digits.
std::optional<Date> DateFromGerman(std::string_view text) {
  const std::size_t first = text.find('.');
  const std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view day = text.substr(0, first);
  const std::string_view month = text.substr(first + 1, second - first - 1);
  const std::string_view year = text.substr(second + 1);
  Date date;
  if (day.size() > 2 || month.size() > 2 || (year.size() != 2 && year.size() != 4) ||
      !Digits(day, date.day) || !Digits(month, date.month) || !Digits(year, date.year)) {
    return std::nullopt;
  }
  if (year.size() == 2) date.year += date.year < 70 ? 2000 : 1900;
  if (!ValidDate(date)) return std::nullopt;
  return date;
}

// Projektnummer is left unset for the caller to fill in; Beginn is today's date in ISO form.
ProjectRecord NewProjectRecord(const Date& today) {
  ProjectRecord record;
  record.Set("Beginn", IsoDate(today));
  record.Set("R1", 0.003);
  record.Set("R2", 0.002);
  record.Set("R3", 0.003);
  record.Set("R4", 0.004);
  record.Set("Querabw", 0.01);
  record.Set("S1", 0.01);
  record.Set("S2", 0.02);
  record.Set("S3", 0.025);
  record.Set("S4", 0.03);
  record.Set("Zeilen/Seite", std::int64_t{45});
  record.Set("Rand", std::int64_t{0});
  record.Set("Y-Gebiet", 500000.0);
  record.Set("H-Gebiet", 300.0);
  record.Set("MaxRI", 0.05);
  record.Set("MaxQA", 0.1);
  record.Set("MaxST", 0.1);
  record.Set("MaxDH", 0.1);
  record.Set("LST", std::int64_t{100});
  return record;
}

// Returns the message of the first failing field in column order, or nullopt when every field
// passes.
std::optional<std::string> CheckProjectRecord(const ProjectRecord& record) {
  const auto& fields = AllFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (auto refusal = detail::CheckValue(RuleOf(fields[i]), record.values[i])) return refusal;
  }
  return std::nullopt;
}

std::string_view ProjectSortField(ProjectSort sort) {
  return kSortFields[static_cast<std::size_t>(sort)];
}

// Builds the CREATE TABLE text from kFields in column order.
bool CreateProjectTableFile(const fs::path& path, std::string& error) {
  std::string sql = "CREATE TABLE " + QuoteIdentifier(kProjectTableName) + " (";
  bool first = true;
  for (const auto& field : AllFields()) {
    if (!first) sql += ", ";
    first = false;
    sql += ColumnDefinition(field);
  }
  sql += ")";
  return CreateTableFile(path, sql, error);
}

bool CreateParameterTableFile(const fs::path& path, std::string& error) {
  return CreateTableFile(path, ParameterTableSchema(), error);
}

// Does nothing when the working table already exists. Otherwise the template is copied to a
// temporary file beside the target, given the template's modification time, synced, and
// hard-linked to the target name. The temporary file is always removed, and the directory is
// synced so the new entry is kept.
bool SeedWorkingTable(const fs::path& data_dir, const fs::path& program_dir,
                      std::string_view template_name, std::string_view working_name,
                      std::string& error) {
  std::error_code ec;
  if (fs::exists(ResolveName(data_dir, working_name), ec)) return true;
  fs::create_directories(data_dir, ec);
  if (ec) {
    error = "Kann Verzeichnis " + data_dir.string() + " nicht anlegen: " + ec.message();
    return false;
  }
  const fs::path source = ResolveName(program_dir, template_name);
  if (!fs::is_regular_file(source, ec)) {
    error = "Vorlage " + source.string() + " nicht gefunden.";
    return false;
  }
  const fs::path target = data_dir / std::string(working_name);
  const fs::path temporary = TemporaryPathBeside(target);
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
  if (!ec) {
    const auto time = fs::last_write_time(source, ec);
    if (!ec) fs::last_write_time(temporary, time, ec);
    ec.clear();  // the file time is a courtesy
  }
  // ec is empty here only when the sync failed, so errno supplies the message.
  if (ec || !SyncFileToDisk(temporary)) {
    if (!ec) ec.assign(errno, std::generic_category());
    error = "Kann " + target.string() + " nicht anlegen: " + ec.message();
    fs::remove(temporary, ec);
    return false;
  }
  // A hard link never replaces: a file created meanwhile by another program stays.
  const bool linked = ::link(temporary.c_str(), target.c_str()) == 0;
  // errno is saved before fs::remove has a chance to overwrite it.
  const int link_errno = errno;
  fs::remove(temporary, ec);
  // EEXIST means another program created the target meanwhile, which counts as success.
  if (!linked && link_errno != EEXIST) {
    error = "Kann " + target.string() + " nicht anlegen: " + std::strerror(link_errno);
    return false;
  }
  SyncDirectoryToDisk(data_dir);
  return true;
}

// The parameter table is seeded only if seeding the project table succeeded.
bool SeedProjectTables(const fs::path& data_dir, const fs::path& program_dir, std::string& error) {
  return SeedWorkingTable(data_dir, program_dir, kProjectTemplateFile, kProjectTableFile, error) &&
         SeedWorkingTable(data_dir, program_dir, kParameterTemplateFile, kParameterTableFile,
                          error);
}

struct ProjectStore::Impl {
  Database db;
  fs::path project_file;

  std::string What() const { return "Projekttabelle " + project_file.string(); }

  // Runs every step (SQL plus bound values) once inside one BEGIN IMMEDIATE transaction, and any
  // failure rolls all steps back. A primary-key violation is reported as the bare marker
  // "PRIMARYKEY" so callers can replace it with their own message. When changes is given, it
  // receives the row count of each finished step.
  bool Transaction(const std::vector<std::pair<std::string, std::vector<ProjectValue>>>& steps,
                   std::vector<int>* changes, std::string& error) {
    if (!detail::Execute(db.get(), "BEGIN IMMEDIATE", What(), error)) return false;
    for (const auto& [sql, values] : steps) {
      Statement statement;
      bool ok = detail::Prepare(db.get(), sql, statement, What(), error);
      for (std::size_t i = 0; ok && i < values.size(); ++i) {
        ok = detail::BindValue(statement.get(), static_cast<int>(i + 1), values[i]) == SQLITE_OK;
        if (!ok) error = detail::Failure(What(), db.get());
      }
      if (ok && sqlite3_step(statement.get()) != SQLITE_DONE) {
        ok = false;
        const int code = sqlite3_extended_errcode(db.get());
        if (code == SQLITE_CONSTRAINT_PRIMARYKEY) {
          error = "PRIMARYKEY";
        } else {
          error = detail::Failure(What(), db.get());
        }
      }
      if (!ok) {
        std::string ignored;
        // The prepared statement is released before ROLLBACK runs.
        statement.reset();
        detail::Execute(db.get(), "ROLLBACK", What(), ignored);
        return false;
      }
      if (changes != nullptr) changes->push_back(sqlite3_changes(db.get()));
    }
    if (!detail::Execute(db.get(), "COMMIT", What(), error)) {
      std::string ignored;
      detail::Execute(db.get(), "ROLLBACK", What(), ignored);
      return false;
    }
    return true;
  }

  // Appends to rows without clearing it; callers clear it themselves. Result column i is read with
  // the stored kind of field i.
  bool Query(const std::string& sql, const std::vector<ProjectValue>& values,
             std::vector<ProjectRecord>& rows, std::string& error) {
    Statement statement;
    if (!detail::Prepare(db.get(), sql, statement, What(), error)) return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (detail::BindValue(statement.get(), static_cast<int>(i + 1), values[i]) != SQLITE_OK) {
        error = detail::Failure(What(), db.get());
        return false;
      }
    }
    const auto& fields = AllFields();
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
      ProjectRecord record;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        record.values[i] =
            detail::ColumnValue(statement.get(), static_cast<int>(i), RuleOf(fields[i]).kind);
      }
      rows.push_back(std::move(record));
    }
    if (rc != SQLITE_DONE) {
      error = detail::Failure(What(), db.get());
      return false;
    }
    return true;
  }
};

ProjectStore::ProjectStore() : impl_(std::make_unique<Impl>()) {}
ProjectStore::~ProjectStore() = default;

bool ProjectStore::IsOpen() const { return static_cast<bool>(impl_->db); }

// Both files must already exist. The project file is opened and checked for its table, then the
// parameter file is attached as "parameters" and checked too. The connection is stored only after
// every check passes, so a failure leaves the store closed.
bool ProjectStore::Open(const fs::path& data_dir, std::string& error) {
  impl_->db.reset();
  impl_->project_file = ResolveName(data_dir, kProjectTableFile);
  const fs::path parameter_file = ResolveName(data_dir, kParameterTableFile);
  std::error_code ec;
  for (const fs::path& file : {impl_->project_file, parameter_file}) {
    if (!fs::is_regular_file(file, ec)) {
      error = "Tabelle " + file.string() + " nicht gefunden.";
      return false;
    }
  }
  Database db;
  if (!detail::OpenDatabase(impl_->project_file, SQLITE_OPEN_READWRITE, db, impl_->What(),
                            error)) {
    return false;
  }
  bool found = false;
  if (!detail::HasTable(db.get(), "main", kProjectTableName, found, impl_->What(), error)) {
    return false;
  }
  if (!found) {
    error = impl_->What() + ": keine Tabelle " + std::string(kProjectTableName);
    return false;
  }
  Statement attach;
  if (!detail::Prepare(db.get(), "ATTACH DATABASE ? AS \"parameters\"", attach, impl_->What(),
                       error)) {
    return false;
  }
  const std::string parameter_path = parameter_file.string();
  if (sqlite3_bind_text(attach.get(), 1, parameter_path.c_str(), -1, SQLITE_TRANSIENT) !=
          SQLITE_OK ||
      sqlite3_step(attach.get()) != SQLITE_DONE) {
    error = detail::Failure("Tabelle " + parameter_path, db.get());
    return false;
  }
  attach.reset();
  if (!detail::HasTable(db.get(), "parameters", kParameterTableName, found,
                        "Tabelle " + parameter_path, error)) {
    return false;
  }
  if (!found) {
    error = "Tabelle " + parameter_path + ": keine Tabelle " + std::string(kParameterTableName);
    return false;
  }
  impl_->db = std::move(db);
  return true;
}

// Text columns sort without case. Ties are broken by Projektnummer in ascending order even for a
// descending sort. Dates are ISO text, so they sort in calendar order.
bool ProjectStore::List(ProjectSort sort, bool descending, std::vector<ProjectRecord>& rows,
                        std::string& error) {
  rows.clear();
  const auto& field = AllFields()[ProjectFieldIndex(ProjectSortField(sort))];
  std::string order = QuoteIdentifier(field.name);
  if (field.type == ProjectFieldType::kText) order += " COLLATE NOCASE";
  if (descending) order += " DESC";
  if (sort != ProjectSort::kProjektnummer) order += ", \"Projektnummer\"";
  return impl_->Query("SELECT " + ColumnList() + " FROM " + QuoteIdentifier(kProjectTableName) +
                          " ORDER BY " + order,
                      {}, rows, error);
}

// Numbers come in ascending order; a row whose number is unset shows up as 0.
bool ProjectStore::Numbers(std::vector<int>& numbers, std::string& error) {
  numbers.clear();
  std::vector<ProjectRecord> rows;
  if (!List(ProjectSort::kProjektnummer, false, rows, error)) return false;
  for (const auto& row : rows) numbers.push_back(row.Number());
  return true;
}

// Returns true with an empty record when no project has that number.
bool ProjectStore::Find(int number, std::optional<ProjectRecord>& record, std::string& error) {
  record.reset();
  std::vector<ProjectRecord> rows;
  if (!impl_->Query("SELECT " + ColumnList() + " FROM " + QuoteIdentifier(kProjectTableName) +
                        " WHERE \"Projektnummer\" = ?",
                    {std::int64_t{number}}, rows, error)) {
    return false;
  }
  if (!rows.empty()) record = std::move(rows.front());
  return true;
}

// A duplicate project number turns the PRIMARYKEY marker into a readable message.
bool ProjectStore::Insert(const ProjectRecord& record, std::string& error) {
  if (const auto refusal = CheckProjectRecord(record)) {
    error = *refusal;
    return false;
  }
  std::string placeholders;
  for (std::size_t i = 0; i < kProjectFieldCount; ++i) placeholders += i == 0 ? "?" : ", ?";
  const std::string sql = "INSERT INTO " + QuoteIdentifier(kProjectTableName) + " (" +
                          ColumnList() + ") VALUES (" + placeholders + ")";
  std::vector<ProjectValue> values(record.values.begin(), record.values.end());
  if (!impl_->Transaction({{sql, values}}, nullptr, error)) {
    if (error == "PRIMARYKEY") {
      error = "Projektnummer " + std::to_string(record.Number()) + " ist bereits vergeben.";
    }
    return false;
  }
  return true;
}

// number selects the stored row, and record may carry a different Projektnummer. Changing it to a
// number that already exists fails with the duplicate message, and an update that touches no row
// is reported as not found.
bool ProjectStore::Update(int number, const ProjectRecord& record, std::string& error) {
  if (const auto refusal = CheckProjectRecord(record)) {
    error = *refusal;
    return false;
  }
  std::string assignments;
  for (const auto& field : AllFields()) {
    if (!assignments.empty()) assignments += ", ";
    assignments += QuoteIdentifier(field.name) + " = ?";
  }
  const std::string sql = "UPDATE " + QuoteIdentifier(kProjectTableName) + " SET " + assignments +
                          " WHERE \"Projektnummer\" = ?";
  std::vector<ProjectValue> values(record.values.begin(), record.values.end());
  values.emplace_back(std::int64_t{number});
  std::vector<int> changes;
  if (!impl_->Transaction({{sql, values}}, &changes, error)) {
    if (error == "PRIMARYKEY") {
      error = "Projektnummer " + std::to_string(record.Number()) + " ist bereits vergeben.";
    }
    return false;
  }
  if (changes.empty() || changes.front() == 0) {
    error = "Projekt " + std::to_string(number) + " nicht gefunden.";
    return false;
  }
  return true;
}

// Deletes the project's parameter row and then its project row in one transaction, so neither
// remains without the other.
bool ProjectStore::Delete(int number, std::string& error) {
  const std::vector<ProjectValue> key = {std::int64_t{number}};
  const bool ok = impl_->Transaction(
      {{"DELETE FROM \"parameters\"." + QuoteIdentifier(kParameterTableName) +
            " WHERE \"Projektnummer\" = ?",
        key},
       {"DELETE FROM \"main\"." + QuoteIdentifier(kProjectTableName) +
            " WHERE \"Projektnummer\" = ?",
        key}},
      nullptr, error);
  // A delete has no duplicate key to report, so the marker is replaced by a general constraint
  // message.
  if (!ok && error == "PRIMARYKEY") error = impl_->What() + ": constraint failed";
  return ok;
}

// Lists every other project whose directory is the same as directory, in ascending number order;
// the project with the given number is left out.
bool ProjectStore::OtherProjectsWithDirectory(int number, const fs::path& directory,
                                              std::vector<int>& others, std::string& error) {
  others.clear();
  std::vector<ProjectRecord> rows;
  if (!List(ProjectSort::kProjektnummer, false, rows, error)) return false;
  for (const auto& row : rows) {
    if (row.Number() != number && SameDirectory(row.Text("Projektverzeichnis"), directory)) {
      others.push_back(row.Number());
    }
  }
  return true;
}

}  // namespace lota::tables
