// The project tables: templates seeded one by one, field rules, the store's transactions and
// sort orders.
#include "tables/project_tables.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <fstream>

#include "table_test_support.h"

namespace lota::tables {
namespace {

namespace fs = std::filesystem;
using testing::ProjectDir;
using testing::RawExecute;
using testing::RawValue;

// A program directory with both templates and an empty data directory beside it.
struct Installation {
  // root is declared first because program and data are built from it, and members are made in
  // declaration order.
  ProjectDir root;
  fs::path program = root.dir() / "bin";
  // The data directory is not created here; tests that need it to exist create it themselves.
  fs::path data = root.dir() / "data" / "lotawin";
  Installation() {
    fs::create_directories(program);
    std::string error;
    // Templates end in N.DB in the program directory; seeding puts working copies ending in J.DB
    // into the data directory.
    EXPECT_TRUE(CreateProjectTableFile(program / "VIRNPRON.DB", error)) << error;
    EXPECT_TRUE(CreateParameterTableFile(program / "LOTAPRON.DB", error)) << error;
  }
};

// A valid record built from the defaults for 2024-02-01, with its own number, Gemarkung, Beginn as
// ISO text and a directory such as /srv/p7 for number 7.
ProjectRecord Project(int number, const std::string& gemarkung, const std::string& beginn_iso) {
  ProjectRecord record = NewProjectRecord({2024, 2, 1});
  record.Set("Projektnummer", std::int64_t{number});
  record.Set("Gemarkung", gemarkung);
  record.Set("Beginn", beginn_iso);
  record.Set("Projektverzeichnis", "/srv/p" + std::to_string(number));
  return record;
}

// A working table already in the data directory, even in lowercase, is kept with its rows; a
// missing one is copied from its template.
TEST(ProjectTables, EachWorkingTableIsSeededOnItsOwnAndNeverOverwritten) {
  Installation inst;
  fs::create_directories(inst.data);
  std::string error;
  ASSERT_TRUE(CreateParameterTableFile(inst.data / "lotaproj.db", error)) << error;
  // Three parameter rows, so the count below shows the file was not replaced.
  ASSERT_EQ(RawExecute(inst.data / "lotaproj.db",
                       "INSERT INTO LOTAPROJ (Projektnummer) VALUES (1), (2), (3);"),
            "");

  ASSERT_TRUE(SeedProjectTables(inst.data, inst.program, error)) << error;
  EXPECT_TRUE(fs::exists(inst.data / "VIRNPROJ.DB"));
  EXPECT_FALSE(fs::exists(inst.data / "LOTAPROJ.DB"));  // found as lotaproj.db, left alone
  EXPECT_EQ(RawValue(inst.data / "lotaproj.db", "SELECT count(*) FROM LOTAPROJ"), "3");
  // Equal write times show that the copy keeps the template's time.
  EXPECT_EQ(fs::last_write_time(inst.data / "VIRNPROJ.DB"),
            fs::last_write_time(inst.program / "VIRNPRON.DB"));
  for (const auto& entry : fs::directory_iterator(inst.data)) {
    // Files starting with '.' are the temporary files; none may remain after seeding.
    EXPECT_NE(entry.path().filename().string().front(), '.') << "temporary file left behind";
  }
}

// Seeding fails and names the missing template, and creates no working table; a data directory
// without write permission also makes it fail.
TEST(ProjectTables, MissingTemplateOrUnwritableDataDirectoryIsReported) {
  Installation inst;
  fs::remove(inst.program / "VIRNPRON.DB");
  std::string error;
  EXPECT_FALSE(SeedProjectTables(inst.data, inst.program, error));
  EXPECT_NE(error.find("VIRNPRON.DB"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(inst.data / "VIRNPROJ.DB"));

  if (::geteuid() != 0) {  // root writes anywhere
    Installation locked;
    fs::create_directories(locked.data);
    // Read and search but no write, so no file can be created in it.
    fs::permissions(locked.data, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(SeedProjectTables(locked.data, locked.program, error));
    // Gives write permission back so the temporary directory can be removed afterwards.
    fs::permissions(locked.data, fs::perms::owner_all);
  }
}

// CheckProjectRecord gives no message for an allowed value and otherwise the exact German text
// naming the field.
TEST(ProjectTables, FieldRulesNameTheField) {
  struct Case {
    const char* field;
    ProjectValue value;
    const char* message;  // empty: allowed
  };
  // Limits include their bound: R1 10.0 passes and 10.0001 fails, LST 999 passes and 1000 fails,
  // Gemarkung 30 characters pass and 31 fail, and "/" plus 128 'p' is 129 characters.
  const Case cases[] = {
      {"R1", 10.0, ""},
      {"R1", 10.0001, "Feld R1: der Wert darf höchstens 10 sein."},
      {"R2", std::monostate{}, "Feld R2: ein Wert ist erforderlich."},
      {"Querabw", 1.5, "Feld Querabw: der Wert darf höchstens 1 sein."},
      {"S4", 11.0, "Feld S4: der Wert darf höchstens 10 sein."},
      {"LST", std::int64_t{999}, ""},
      {"LST", std::int64_t{1000}, "Feld LST: der Wert darf höchstens 999 sein."},
      {"Projektnummer", std::int64_t{100000000},
       "Feld Projektnummer: der Wert darf höchstens 99999999 sein."},
      {"Zeilen/Seite", std::int64_t{40000}, "Feld Zeilen/Seite: der Wert liegt außerhalb des Bereichs."},
      {"Gemarkung", std::string(30, 'x'), ""},
      {"Gemarkung", std::string(31, 'x'), "Feld Gemarkung: höchstens 30 Zeichen sind erlaubt."},
      // Characters, not bytes: 40 umlauts are 80 bytes and fit a field of 40.
      {"Projektbezeichnung", [] { std::string s; for (int i = 0; i < 40; ++i) s += "ä"; return s; }(), ""},
      {"Projektverzeichnis", "/" + std::string(128, 'p'),
       "Feld Projektverzeichnis: höchstens 128 Zeichen sind erlaubt."},
      {"Ende", std::string("2024-02-30"), "Feld Ende: kein gültiges Datum."},
  };
  for (const Case& c : cases) {
    // A new valid record per case, so the only fault is the one set next.
    ProjectRecord record = Project(7, "Musterdorf", "2024-02-01");
    record.Set(c.field, c.value);
    const auto message = CheckProjectRecord(record);
    // value_or("") turns "no message" into the empty text of an allowed case.
    EXPECT_EQ(message.value_or(""), c.message) << c.field;
  }
}

// The template file's own constraints refuse, without the store, what the field rules refuse.
TEST(ProjectTables, TheSchemaRefusesWhatTheRulesRefuse) {
  Installation inst;
  const fs::path file = inst.program / "VIRNPRON.DB";
  // R1 to R4 are given because the schema requires them, as the second bad insert shows.
  EXPECT_EQ(RawExecute(file, "INSERT INTO VIRNPROJ (Projektnummer, R1, R2, R3, R4) "
                             "VALUES (1, 0.1, 0.1, 0.1, 0.1)"),
            "");
  // LST is not given and takes its default, 100.
  EXPECT_EQ(RawValue(file, "SELECT LST FROM VIRNPROJ"), "100");
  // In order: R1 above 10, R1 missing, a Gemarkung of 31 characters built by printf, and a Beginn
  // in German form rather than ISO.
  for (const char* bad : {
           "INSERT INTO VIRNPROJ (Projektnummer, R1, R2, R3, R4) VALUES (2, 10.5, 0, 0, 0)",
           "INSERT INTO VIRNPROJ (Projektnummer, R2, R3, R4) VALUES (3, 0, 0, 0)",
           "INSERT INTO VIRNPROJ (Projektnummer, R1, R2, R3, R4, Gemarkung) "
           "VALUES (4, 0, 0, 0, 0, printf('%.31c', 'x'))",
           "INSERT INTO VIRNPROJ (Projektnummer, R1, R2, R3, R4, Beginn) "
           "VALUES (5, 0, 0, 0, 0, '1.2.2024')",
       }) {
    EXPECT_NE(RawExecute(file, bad), "") << bad;
  }
}

// Two-digit years 00 to 69 become 20xx and 70 to 99 become 19xx; invalid days, three-digit years
// and a blank mask give no date.
TEST(ProjectTables, GermanDatesWithTwoDigitYears) {
  EXPECT_EQ(DateFromGerman("01.02.2024"), (Date{2024, 2, 1}));
  EXPECT_EQ(DateFromGerman("1.2.24"), (Date{2024, 2, 1}));
  EXPECT_EQ(DateFromGerman("31.12.69"), (Date{2069, 12, 31}));
  EXPECT_EQ(DateFromGerman("01.01.70"), (Date{1970, 1, 1}));
  // 2023 is no leap year, so 29 February is refused.
  EXPECT_FALSE(DateFromGerman("29.02.23"));
  EXPECT_FALSE(DateFromGerman("01.02.202"));
  EXPECT_FALSE(DateFromGerman("  .  .  "));
  // Day and month are padded to two digits.
  EXPECT_EQ(GermanDate({2024, 2, 1}), "01.02.2024");
  EXPECT_EQ(IsoDate({2024, 2, 1}), "2024-02-01");
}

// Before each test the working tables are seeded from the templates and the store is opened on
// them.
class ProjectStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // The data directory does not exist yet, so seeding must also create it.
    ASSERT_TRUE(SeedProjectTables(inst_.data, inst_.program, error)) << error;
    ASSERT_TRUE(store_.Open(inst_.data, error)) << error;
  }
  Installation inst_;
  // Declared after inst_, so the store is destroyed before the directory holding its files is
  // removed.
  ProjectStore store_;
};

// Inserting a number already taken fails with an exact message, and the first row keeps its
// values.
TEST_F(ProjectStoreTest, AnExistingNumberIsRefusedAndTheOtherRowStays) {
  std::string error;
  ASSERT_TRUE(store_.Insert(Project(12, "Altdorf", "2024-01-01"), error)) << error;
  EXPECT_FALSE(store_.Insert(Project(12, "Neudorf", "2025-01-01"), error));
  EXPECT_EQ(error, "Projektnummer 12 ist bereits vergeben.");
  std::optional<ProjectRecord> found;
  ASSERT_TRUE(store_.Find(12, found, error)) << error;
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Text("Gemarkung"), "Altdorf");

  // Renumbering onto another project is refused the same way.
  ASSERT_TRUE(store_.Insert(Project(13, "Neudorf", "2025-01-01"), error)) << error;
  // Update from 13 to 12 is refused because 12 is taken.
  EXPECT_FALSE(store_.Update(13, Project(12, "Neudorf", "2025-01-01"), error));
  EXPECT_EQ(error, "Projektnummer 12 ist bereits vergeben.");
  // Renumbering to a free number replaces 13, so Numbers lists 12 and 14 in ascending order.
  ASSERT_TRUE(store_.Update(13, Project(14, "Neudorf", "2025-01-01"), error)) << error;
  std::vector<int> numbers;
  ASSERT_TRUE(store_.Numbers(numbers, error));
  EXPECT_EQ(numbers, (std::vector<int>{12, 14}));
}

TEST_F(ProjectStoreTest, ValuesComeBackAsStored) {
  std::string error;
  ProjectRecord record = Project(5, "Müßighausen", "2024-02-01");
  // 4512345.125 is exact in binary, so equality can be checked.
  record.Set("Y-Gebiet", 4512345.125);
  // An empty value must come back empty, not as a zero or an empty text.
  record.Set("Ende", std::monostate{});
  ASSERT_TRUE(store_.Insert(record, error)) << error;
  std::optional<ProjectRecord> found;
  ASSERT_TRUE(store_.Find(5, found, error)) << error;
  ASSERT_TRUE(found);
  // Compares field by field so that a failure names the field.
  for (std::size_t i = 0; i < kProjectFieldCount; ++i) {
    EXPECT_EQ(found->values[i], record.values[i]) << ProjectFields()[i].name;
  }
}

// Delete removes a project's row and its parameter rows in the other file together, or neither.
TEST_F(ProjectStoreTest, DeletionRemovesTheParameterRowsAndTheProjectTogether) {
  std::string error;
  ASSERT_TRUE(store_.Insert(Project(1, "A", "2024-01-01"), error)) << error;
  ASSERT_TRUE(store_.Insert(Project(2, "B", "2024-01-01"), error)) << error;
  const fs::path parameters = inst_.data / "LOTAPROJ.DB";
  // Parameter rows are written directly into the data directory's parameter file.
  ASSERT_EQ(RawExecute(parameters, "INSERT INTO LOTAPROJ (Projektnummer) VALUES (1), (2)"),
            "");
  ASSERT_TRUE(store_.Delete(1, error)) << error;
  EXPECT_EQ(RawValue(parameters, "SELECT group_concat(Projektnummer) FROM LOTAPROJ"), "2");
  EXPECT_EQ(RawValue(inst_.data / "VIRNPROJ.DB", "SELECT group_concat(Projektnummer) FROM VIRNPROJ"),
            "2");

  // A parameter table held by another program: nothing is deleted, the lock is reported.
  ::setenv("LOTA_TABLES_BUSY_TIMEOUT_MS", "50", 1);
  // A new store, made after the short lock wait has been set.
  ProjectStore store;
  ASSERT_TRUE(store.Open(inst_.data, error)) << error;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(parameters.c_str(), &other), SQLITE_OK);
  // Another connection holds the write lock on the parameter file only.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(store.Delete(2, error));
  EXPECT_NE(error.find("locked"), std::string::npos) << error;
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ::unsetenv("LOTA_TABLES_BUSY_TIMEOUT_MS");
  // Both files still hold project 2, so the project table was not changed although it was free.
  EXPECT_EQ(RawValue(parameters, "SELECT count(*) FROM LOTAPROJ"), "1");
  EXPECT_EQ(RawValue(inst_.data / "VIRNPROJ.DB", "SELECT count(*) FROM VIRNPROJ"), "1");
}

// Gemarkung is sorted without regard to case: Alpha, beta, Gamma gives 2, 3, 1, where byte order
// would give 2, 1, 3; Beginn sorts by date: 2022, 2023, 2024.
TEST_F(ProjectStoreTest, SortOrders) {
  std::string error;
  ASSERT_TRUE(store_.Insert(Project(3, "beta", "2023-12-31"), error)) << error;
  ASSERT_TRUE(store_.Insert(Project(1, "Gamma", "2024-01-02"), error)) << error;
  ASSERT_TRUE(store_.Insert(Project(2, "Alpha", "2022-06-30"), error)) << error;
  // Lists the rows in the asked order and keeps only their numbers.
  const auto order = [&](ProjectSort sort, bool descending) {
    std::vector<ProjectRecord> rows;
    EXPECT_TRUE(store_.List(sort, descending, rows, error)) << error;
    std::vector<int> numbers;
    for (const auto& row : rows) numbers.push_back(row.Number());
    return numbers;
  };
  EXPECT_EQ(order(ProjectSort::kProjektnummer, false), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(order(ProjectSort::kGemarkung, false), (std::vector<int>{2, 3, 1}));  // case-blind
  EXPECT_EQ(order(ProjectSort::kGemarkung, true), (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(order(ProjectSort::kBeginn, false), (std::vector<int>{2, 3, 1}));  // by date
}

// A trailing "//" still names the same directory, and the asking project is left out of the
// answer.
TEST_F(ProjectStoreTest, OtherProjectsNamingTheSameDirectory) {
  std::string error;
  const fs::path dir = inst_.root.dir() / "shared";
  fs::create_directories(dir);
  ProjectRecord a = Project(1, "A", "2024-01-01");
  a.Set("Projektverzeichnis", dir.string());
  ProjectRecord b = Project(2, "B", "2024-01-01");
  b.Set("Projektverzeichnis", dir.string() + "//");
  // With &&, b is inserted only if inserting a succeeds.
  ASSERT_TRUE(store_.Insert(a, error) && store_.Insert(b, error)) << error;
  ASSERT_TRUE(store_.Insert(Project(3, "C", "2024-01-01"), error)) << error;
  std::vector<int> others;
  ASSERT_TRUE(store_.OtherProjectsWithDirectory(1, dir, others, error)) << error;
  // Project 3 has its own directory, so only 2 is found.
  EXPECT_EQ(others, std::vector<int>{2});
}

// A file that is not a table makes Open fail with its name, and the file is neither replaced nor
// made again.
TEST(ProjectStore, ADamagedTableFileIsReportedNotCreatedAnew) {
  Installation inst;
  std::string error;
  ASSERT_TRUE(SeedProjectTables(inst.data, inst.program, error)) << error;
  { std::ofstream(inst.data / "VIRNPROJ.DB", std::ios::binary | std::ios::trunc) << std::string(4096, 'x'); }
  ProjectStore store;
  EXPECT_FALSE(store.Open(inst.data, error));
  EXPECT_NE(error.find("VIRNPROJ.DB"), std::string::npos) << error;
  // The 4096 garbage bytes are still there.
  EXPECT_EQ(fs::file_size(inst.data / "VIRNPROJ.DB"), 4096u);
}

}  // namespace
}  // namespace lota::tables
