// The project tables of the shell: VIRNPROJ (one record per project, VIRNPROJ.DB) and LOTAPROJ
// (the adjustment parameters of a project, LOTAPROJ.DB), both in the user's data directory.
//
// The working files are created from empty templates in the program directory (VIRNPRON.DB,
// LOTAPRON.DB): each on its own, only when its working file is missing, never over an existing
// file. The field rules of VIRNPROJ live in one field table that gives both the schema (with a
// named CHECK per rule, the last line of defence) and the checks that turn a bad value into a
// German message naming the field before anything is stored.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lota::tables {

namespace fs = std::filesystem;

inline constexpr std::string_view kProjectTableName = "VIRNPROJ";
inline constexpr std::string_view kProjectTableFile = "VIRNPROJ.DB";
inline constexpr std::string_view kProjectTemplateFile = "VIRNPRON.DB";
inline constexpr std::string_view kParameterTableName = "LOTAPROJ";
inline constexpr std::string_view kParameterTableFile = "LOTAPROJ.DB";
inline constexpr std::string_view kParameterTemplateFile = "LOTAPRON.DB";

enum class ProjectFieldType {
  kInteger,  // 32-bit signed integer
  kShort,    // 16-bit signed integer
  kText,     // at most `size` characters
  kFloat,    // 64-bit floating point
  kDate,     // stored as ISO text "yyyy-mm-dd"
};

struct ProjectFieldDescriptor {
  std::string_view name;  // as stored, e.g. "Zeilen/Seite"
  ProjectFieldType type = ProjectFieldType::kFloat;
  int size = 0;  // characters of a text field
  bool required = false;
  std::optional<double> maximum;
  std::string_view display_format;  // "0", "0.000", "0.0000"; empty: none
};

// The fields of VIRNPROJ in their stored order.
inline constexpr std::size_t kProjectFieldCount = 28;
const std::array<ProjectFieldDescriptor, kProjectFieldCount>& ProjectFields();
// The index of a field in ProjectFields(); the name must be one of them.
std::size_t ProjectFieldIndex(std::string_view name);

// A field value: none, an integer, a float, or text (dates as ISO text).
using ProjectValue = std::variant<std::monostate, std::int64_t, double, std::string>;

struct ProjectRecord {
  std::array<ProjectValue, kProjectFieldCount> values;

  const ProjectValue& Get(std::string_view field) const;
  void Set(std::string_view field, ProjectValue value);
  // Typed reads; text and dates give "" and numbers nothing when the field has no value.
  std::string Text(std::string_view field) const;
  std::optional<std::int64_t> Integer(std::string_view field) const;
  std::optional<double> Float(std::string_view field) const;
  int Number() const;  // Projektnummer, 0 without one
};

// A calendar date.
struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  bool operator==(const Date&) const = default;
};
bool ValidDate(const Date& date);
// "2024-02-01" <-> {2024, 2, 1}.
std::string IsoDate(const Date& date);
std::optional<Date> DateFromIso(std::string_view iso);
// "01.02.2024"; and read back from "dd.mm.yyyy" or "dd.mm.yy" (two-digit years 00-69 are 20xx,
// 70-99 19xx). Nothing for a text that is not a valid date.
std::string GermanDate(const Date& date);
std::optional<Date> DateFromGerman(std::string_view text);

// The record a new project starts with (`today` for Beginn).
ProjectRecord NewProjectRecord(const Date& today);

// The German message for the first value of `record` that breaks a field rule (a required field
// without value, a value above its maximum or outside its integer type, a text longer than its
// field, a date that is no date), or nothing when every value is allowed.
std::optional<std::string> CheckProjectRecord(const ProjectRecord& record);

// The sort orders of the project list, in the order of its "Sortierung" items.
enum class ProjectSort {
  kProjektnummer,
  kProjektbezeichnung,
  kBeginn,
  kBearbeiterID,
  kBearbeiterAD,
  kGemarkung,
  kKatasteramt,
  kVermessungsstelle,
};
inline constexpr std::size_t kProjectSortCount = 8;
std::string_view ProjectSortField(ProjectSort sort);

// Creating the empty tables (the templates are made so at build time).
bool CreateProjectTableFile(const fs::path& path, std::string& error);
bool CreateParameterTableFile(const fs::path& path, std::string& error);

// Makes sure the working table `working_name` exists in `data_dir` (found without regard to
// case): when it is missing, the template `template_name` from `program_dir` (also found without
// regard to case) is copied in through a temporary name, keeping the template's file time, and
// linked into place only if no file of that name appeared meanwhile. An existing file is never
// touched. `data_dir` is created when missing. False with a message when the template is missing
// or the copy fails.
bool SeedWorkingTable(const fs::path& data_dir, const fs::path& program_dir,
                      std::string_view template_name, std::string_view working_name,
                      std::string& error);
// Both project tables, each on its own.
bool SeedProjectTables(const fs::path& data_dir, const fs::path& program_dir, std::string& error);

// The project table of a data directory with the parameter table beside it. Every failure comes
// back as false plus a German message; a locked file is waited for a few seconds.
class ProjectStore {
 public:
  ProjectStore();
  ~ProjectStore();
  ProjectStore(const ProjectStore&) = delete;
  ProjectStore& operator=(const ProjectStore&) = delete;

  // Opens VIRNPROJ.DB and LOTAPROJ.DB of `data_dir` (both must exist; see SeedProjectTables).
  bool Open(const fs::path& data_dir, std::string& error);
  bool IsOpen() const;

  // Every project, ordered by the field of `sort` (text without regard to the case of ASCII
  // letters), then by number.
  bool List(ProjectSort sort, bool descending, std::vector<ProjectRecord>& rows,
            std::string& error);
  bool Numbers(std::vector<int>& numbers, std::string& error);
  bool Find(int number, std::optional<ProjectRecord>& record, std::string& error);
  // A new project; an existing number is refused ("Projektnummer <n> ist bereits vergeben.").
  bool Insert(const ProjectRecord& record, std::string& error);
  // The project stored under `number` gets the values of `record` (which may carry a new number).
  bool Update(int number, const ProjectRecord& record, std::string& error);
  // The parameter records of the project and then its project record, in one transaction.
  bool Delete(int number, std::string& error);
  // The numbers of the other projects whose Projektverzeichnis names `directory` (compared as
  // the file system sees them when both exist, else as text without trailing '/').
  bool OtherProjectsWithDirectory(int number, const fs::path& directory, std::vector<int>& others,
                                  std::string& error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lota::tables
