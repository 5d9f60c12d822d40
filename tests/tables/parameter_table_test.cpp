// The parameter table: its schema from the field table, a table of an earlier version brought up
// to date, records stored and found again, field rules, and a locked file.
#include "tables/parameter_table.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>

#include "table_test_support.h"

namespace lota::tables {
namespace {

namespace fs = std::filesystem;
using testing::ProjectDir;
using testing::RawExecute;
using testing::RawValue;

// Fails if two fields share a column name, or if two fields with a record and a non-switch form
// share one record, row and position; switch fields and fields without a record are left out of
// the place check.
TEST(ParameterTable, OneFieldTableGivesNamesKeysAndPositions) {
  std::set<std::string_view> columns;
  std::set<std::pair<std::string_view, std::pair<int, int>>> places;
  for (const ParameterField& field : ParameterFields()) {
    // set::insert gives false in .second for a column already seen, so the message names the
    // repeated column.
    EXPECT_TRUE(columns.insert(field.column).second) << field.column;
    if (!field.record.empty() && field.form != RecordForm::kSwitch) {
      EXPECT_TRUE(places.insert({field.record, {field.row, field.position}}).second)
          << "two fields at one place: " << field.column;
    }
  }
  // The few fields whose stored default is spelled differently from the column.
  EXPECT_EQ(ParameterFieldNamed("MaxGrzw").settings_key, "MaxGrzW");
  EXPECT_EQ(ParameterFieldNamed("MinEv").settings_key, "MinEV");
  EXPECT_EQ(ParameterFieldNamed("DM").settings_key, "dM");
  EXPECT_EQ(ParameterFieldNamed("GeoidStuetzpunktDatei").settings_key, "GeoidStuetzpunktDatei");
  // A field can have no settings key at all; here the key is empty, not a copy of the column.
  EXPECT_TRUE(ParameterFieldNamed("M0-Strecken").settings_key.empty());
  // Lookup takes the full column text, blanks and digits included.
  EXPECT_TRUE(FindParameterField("M0-Vektorgruppe 3").has_value());
  EXPECT_TRUE(FindParameterField("M0 GPS-Punktgruppe 9").has_value());
  // The lowercase spelling of an existing column is not found, so this lookup goes by exact
  // spelling.
  EXPECT_FALSE(FindParameterField("maxgrzw").has_value());
}

// A record goes through Store and Find with an integer key, flags, floats, quoted text and a
// multi-line path list, and comes back equal.
TEST(ParameterTable, StoredAndFoundWithEveryKindOfValue) {
  ProjectDir dir;
  std::string error;
  // The file is made by name, but Open takes only the directory and finds LOTAPROJ.DB there.
  ASSERT_TRUE(CreateParameterTableFile(dir.dir() / "LOTAPROJ.DB", error)) << error;
  ParameterStore store;
  ASSERT_TRUE(store.Open(dir.dir(), error)) << error;

  ParameterRecord record;
  record.Set("Projektnummer", std::int64_t{12});
  record.Set("Robuste Schätzung", std::int64_t{1});
  record.Set("M0 GPS-Punktgruppe 4", 1.25);
  record.Set("Schätzfaktor", std::int64_t{3});  // kept as a float
  // Quotes and a statement fragment in a text must come back as written, and the row count below
  // stays 1.
  record.Set("Ausdrucktitelzeile", std::string("Höhennetz \"Süd\"; DROP TABLE LOTAPROJ"));
  // A newline inside a text value is kept.
  record.Set("PKTDAT", std::string("/a/b.PKT\n/a/c.PKT"));
  ASSERT_TRUE(store.Store(record, error)) << error;
  record.Set("Netztyp", std::int64_t{5});
  ASSERT_TRUE(store.Store(record, error)) << error;  // the same number replaces its record

  std::optional<ParameterRecord> found;
  ASSERT_TRUE(store.Find(12, found, error)) << error;
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, record);
  // The integer 3 given at the start reads back through Float as 3.0.
  EXPECT_EQ(found->Float("Schätzfaktor"), 3.0);
  // Two Stores of number 12 leave one row, not two.
  EXPECT_EQ(RawValue(dir.dir() / "LOTAPROJ.DB", "SELECT count(*) FROM LOTAPROJ"), "1");
  // An unknown number is not an error: Find returns true and leaves the optional empty.
  ASSERT_TRUE(store.Find(13, found, error)) << error;
  EXPECT_FALSE(found.has_value());

  // A value against its rule is refused with the field's name; the stored record stays.
  struct Case {
    const char* column;
    ProjectValue value;
  };
  // Each case breaks one rule: a number out of range, a text where it is not allowed, or 81
  // characters in a text field.
  for (const Case& c : {Case{"Netztyp", std::int64_t{9}}, Case{"Iterationen", std::int64_t{10}},
                        Case{"Quasigeoid", std::int64_t{-1}}, Case{"Zeilen", std::int64_t{40000}},
                        Case{"Freies Netz", std::int64_t{2}}, Case{"MFST1MG", std::string("ABC")},
                        Case{"Punktdatei", std::string(81, 'x')}, Case{"Alfa0", std::string("x")}}) {
    // Starts from the stored, valid record so that only the case's field is wrong.
    ParameterRecord bad = record;
    bad.Set(c.column, c.value);
    EXPECT_FALSE(store.Store(bad, error)) << c.column;
    // The message must name the refused column.
    EXPECT_NE(error.find(c.column), std::string::npos) << error;
  }
  // After every refusal, number 12 still holds the record stored before them.
  ASSERT_TRUE(store.Find(12, found, error));
  EXPECT_EQ(*found, record);
  // The schema's own checks hold against a program that writes around the store.
  EXPECT_NE(RawExecute(dir.dir() / "LOTAPROJ.DB", "UPDATE LOTAPROJ SET Ellipsoid = 7"), "");
  // hex(zeroblob(81)) gives "00" 81 times, and replace turns each pair into one 'x', so the update
  // tries 81 characters.
  EXPECT_NE(RawExecute(dir.dir() / "LOTAPROJ.DB",
                       "UPDATE LOTAPROJ SET \"GeoidStuetzpunktDatei\" = replace(hex(zeroblob(81)), '00', 'x')"),
            "");
}

// A table holding only the key column is widened by Open to every field, and its rows are kept.
TEST(ParameterTable, ATableOfAnEarlierVersionGetsItsFieldsAndKeepsItsRows) {
  ProjectDir dir;
  // The lowercase name is found by Open and reported by File().
  const fs::path file = dir.dir() / "lotaproj.db";
  {
    // The table as the first versions made it: the key only, with three projects.
    sqlite3* db = nullptr;
    // The old table is made with the engine directly, not through the store.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE LOTAPROJ (\"Projektnummer\" INTEGER NOT NULL PRIMARY KEY);"
                           "INSERT INTO LOTAPROJ VALUES (1), (2), (3);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  ParameterStore store;
  std::string error;
  ASSERT_TRUE(store.Open(dir.dir(), error)) << error;
  EXPECT_EQ(store.File(), file);
  EXPECT_EQ(RawValue(file, "SELECT count(*) FROM pragma_table_info('LOTAPROJ')"),
            std::to_string(ParameterFields().size()));
  std::optional<ParameterRecord> found;
  ASSERT_TRUE(store.Find(2, found, error)) << error;
  ASSERT_TRUE(found.has_value());
  // Columns added to old rows read as empty.
  EXPECT_TRUE(found->Empty("Netztyp"));
  ParameterRecord record = *found;
  record.Set("M0-Höhen", 0.5);
  ASSERT_TRUE(store.Store(record, error)) << error;
  // A column added by Open can be written and read back: 0.5 here.
  EXPECT_EQ(RawValue(file, "SELECT \"M0-Höhen\" FROM LOTAPROJ WHERE Projektnummer = 2"), "0.5");
  // The three old rows are all still there, with no new ones.
  EXPECT_EQ(RawValue(file, "SELECT count(*) FROM LOTAPROJ"), "3");

  // Opening it again changes nothing.
  ParameterStore again;
  ASSERT_TRUE(again.Open(dir.dir(), error)) << error;
}

// A store that cannot get the write lock reports the lock and the file, and stores nothing.
TEST(ParameterTable, ALockedTableIsReportedAndNothingIsStored) {
  ProjectDir dir;
  std::string error;
  const fs::path file = dir.dir() / "LOTAPROJ.DB";
  ASSERT_TRUE(CreateParameterTableFile(file, error)) << error;
  ::setenv("LOTA_TABLES_BUSY_TIMEOUT_MS", "50", 1);
  ParameterStore store;
  // Open succeeds because the other connection has not yet taken its lock.
  ASSERT_TRUE(store.Open(dir.dir(), error)) << error;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, so Store must wait, and it waits only 50 ms
  // because of the variable set above.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  ParameterRecord record;
  record.Set("Projektnummer", std::int64_t{1});
  EXPECT_FALSE(store.Store(record, error));
  EXPECT_NE(error.find("locked"), std::string::npos) << error;
  EXPECT_NE(error.find("LOTAPROJ.DB"), std::string::npos) << error;
  // Releases the other connection's lock so that the count below can be read.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ::unsetenv("LOTA_TABLES_BUSY_TIMEOUT_MS");
  // No row reached the table.
  EXPECT_EQ(RawValue(file, "SELECT count(*) FROM LOTAPROJ"), "0");
}

}  // namespace
}  // namespace lota::tables
