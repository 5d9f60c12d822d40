// Whole jobs with their files: the fixture plan (every computation, hand-computed results) through
// every output, the control points of a coordinate table, and the inputs and outputs that must end
// in a message without replacing anything.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>

#include "lotapost/job.h"
#include "records/coordinate_list.h"
#include "scratch.h"
#include "tables/result_tables.h"

namespace lota::lotapost {
namespace {

using testing::ReadAll;
using testing::Scratch;
using testing::WriteCrLf;

// The directory comes from the build definition.
const fs::path kData = LOTAPOST_DATA_DIR;

// The fixture job with every output in `dir`.
JobRequest FixtureJob(const fs::path& dir, int points_type) {
  JobRequest r;
  r.control_points = kData / "ANSCHL.KL";
  r.plan = kData / "PLAN.RPL";
  r.lgs = 2;
  r.description = "Flur 3";
  r.version = "1.0.0.0";
  r.date = "13.12.2026";
  r.time = " 10.15";
  r.outputs.check_tables_dir = dir;
  r.outputs.listing_dir = dir;
  r.outputs.points_type = points_type;
  r.outputs.points_file = PointsFileIn(dir, points_type);
  return r;
}

// The names are sorted so comparisons do not depend on the order in which the directory is
// iterated.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A list job must write exactly these four files and nothing else.
TEST(Job, FixturePlanGivesTheHandComputedList) {
  Scratch dir;
  const JobOutcome o = RunJob(FixtureJob(dir.path(), kTypeList));
  ASSERT_EQ(o.status, JobStatus::kComputed) << o.message;
  EXPECT_EQ(ExitCodeOf(o), 0);
  EXPECT_EQ(o.written.records, 6);
  EXPECT_EQ(ReadAll(dir / "LOTAPOST.KL"), ReadAll(kData / "LOTAPOST.KL.expected"));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"LOTAPOST.KL", "LotaPost.LST", "MLTABLE.DB",
                                                          "STRKTRTable.DB"}));

  // The protocol file is the protocol without colours, CR LF.
  const std::string listing = ReadAll(dir / "LotaPost.LST");
  // rfind with position 0 matches only at the start, so this checks that the listing begins with
  // the header line and the title, ending in CR LF.
  EXPECT_EQ(listing.rfind("LOTAPost Ver. 1.0.0.0  Berechnet am 13.12.2026  10.15\r\nFlur 3\r\n", 0), 0u)
      << listing;
  EXPECT_NE(listing.find("    6 Punkte berechnet\r\n"), std::string::npos);
  EXPECT_NE(listing.find("    1 Punktmittel\r\n"), std::string::npos);

  std::string error;
  std::vector<tables::MeasuringLineRow> lines;
  std::vector<tables::DistanceCheckRow> checks;
  ASSERT_TRUE(tables::ReadRows(dir.path(), lines, error)) << error;
  ASSERT_TRUE(tables::ReadRows(dir.path(), checks, error)) << error;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].ID, 1);
  EXPECT_EQ(lines[0].PA, "A");
  EXPECT_EQ(lines[0].PE, "B");
  EXPECT_NEAR(lines[0].Sgem, 100.0, 1e-9);
  EXPECT_NEAR(lines[0].Sger, 100.0, 1e-9);
  // 0.16 equals AdmissibleDistanceDifference(2, 100) for the 100 m line in class 2.
  EXPECT_NEAR(lines[0].Dzul, 0.16, 1e-9);
  EXPECT_EQ(lines[0].LG, 2);
  EXPECT_FALSE(lines[0].GF);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].P1, "A");
  EXPECT_NEAR(checks[0].Sgem, 100.02, 1e-9);  // written "100,02" in the plan
  // −0.02 is consistent with the computed distance 100.00 minus the measured 100.02.
  EXPECT_NEAR(checks[0].vS, -0.02, 1e-9);
  EXPECT_EQ(checks[0].LG, 2);

  // The list reads back whole with the shared reader: three header lines, every point.
  CoordinateList list;
  ASSERT_EQ(ReadCoordinateList(dir / "LOTAPOST.KL", list, error), CoordinateListRead::kRead) << error;
  EXPECT_EQ(list.header.type, kListPositions);
  EXPECT_EQ(list.header.new_points, 6);
  ASSERT_EQ(list.points.size(), 6u);
  EXPECT_EQ(list.points[0].name, "M");
  EXPECT_NEAR(list.points[0].y, 1200.04, 1e-9);
  // The written list must be accepted again as control points, so the output of one job can feed
  // the next.
  const std::optional<std::vector<Point>> again = ControlPointsFromList(list);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->size(), 6u);
}

// 100000 points check that the count in the header and the reader both hold six-digit numbers. The
// names run from N0 to N99999.
TEST(Job, ListOfManyPointsReadsBack) {
  std::vector<Point> points(100000);
  for (std::size_t i = 0; i < points.size(); ++i) {
    points[i].name = "N";
    points[i].name += std::to_string(i);
  }
  Scratch dir;
  WriteCrLf(dir / "GROSS.KL", CoordinateListText(points, "Titel"));
  CoordinateList list;
  std::string error;
  ASSERT_EQ(ReadCoordinateList(dir / "GROSS.KL", list, error), CoordinateListRead::kRead) << error;
  EXPECT_EQ(list.header.type, kListPositions);
  EXPECT_EQ(list.header.new_points, 100000);
  EXPECT_EQ(list.points.size(), 100000u);
}

// The rows come sorted by name with IDs from 1. Each point carries a status naming how it was
// obtained: input, mean, measurement line, arc or line intersection. The 5e-4 tolerance allows for
// rounding in the written coordinates.
TEST(Job, PointTableAndAlkFile) {
  Scratch dir;
  JobOutcome o = RunJob(FixtureJob(dir.path(), kTypeTable));
  ASSERT_EQ(o.status, JobStatus::kComputed) << o.message;
  std::string error;
  std::vector<tables::PostPointRow> rows;
  ASSERT_TRUE(tables::ReadRows(dir.path(), rows, error)) << error;
  const struct {
    const char* name;
    int code, lg, st;
    double y, x;
  } expected[] = {{"M", 7, 1, kStatusMean, 1200.04, 2200.0},
                  {"N1", 0, 2, kStatusMeasurementLine, 1010.0, 2050.0},
                  {"P10", 7, 1, kStatusInput, 1200.0, 2200.0},
                  {"P11", 7, 1, kStatusInput, 1200.08, 2200.0},
                  {"S1", 0, 2, kStatusArcIntersection, 1030.0, 2040.0},
                  {"S2", 0, 2, kStatusLineIntersection, 1050.0, 2000.0}};
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(rows[i].ID, static_cast<int>(i + 1));
    EXPECT_EQ(rows[i].PKT, expected[i].name);
    EXPECT_EQ(rows[i].NIV, expected[i].code);
    EXPECT_EQ(rows[i].LG, expected[i].lg);
    EXPECT_EQ(rows[i].ST, expected[i].st);
    EXPECT_NEAR(rows[i].Y, expected[i].y, 5e-4);
    EXPECT_NEAR(rows[i].X, expected[i].x, 5e-4);
  }
  // A second run recreates the table instead of colliding on the IDs.
  o = RunJob(FixtureJob(dir.path(), kTypeTable));
  ASSERT_EQ(o.status, JobStatus::kComputed) << o.message;
  EXPECT_EQ(o.written.records, 6);
  ASSERT_TRUE(tables::ReadRows(dir.path(), rows, error)) << error;
  EXPECT_EQ(rows.size(), 6u);

  // Only the measurement-line points go to the ALK file.
  o = RunJob(FixtureJob(dir.path(), kTypeAlk));
  ASSERT_EQ(o.status, JobStatus::kComputed) << o.message;
  EXPECT_EQ(o.written.records, 1);
  EXPECT_EQ(ReadAll(dir / "LOTAPOST.ASC"), ReadAll(kData / "LOTAPOST.ASC.expected"));
}

TEST(Job, ControlPointsFromTheTableEqualThoseFromTheList) {
  // The list carries header constants; its coordinates already include them, as the table's do.
  std::string error;
  CoordinateList list;
  ASSERT_EQ(ReadCoordinateList(fs::path(LOTA_LISTS_DIR) / "LOTA.KL", list, error),
            CoordinateListRead::kRead);
  ASSERT_NE(list.header.y_offset, 0.0);
  Scratch dir;
  // The table is built in the order recreate, open, append the rows, commit. mL is the list's mP
  // scaled by 1000.
  ASSERT_TRUE(tables::RecreateTables(dir.path(), std::array{tables::TableId::kPoints}, error)) << error;
  tables::ResultTablesWriter writer;
  ASSERT_TRUE(writer.Open(dir.path(), std::array{tables::TableId::kPoints}, error)) << error;
  int id = 0;
  for (const CoordinatePoint& p : list.points) {
    tables::PointRow row;
    row.ID = ++id;
    row.PKT = p.name;
    row.NIV = p.level;
    row.Y = p.y;
    row.X = p.x;
    row.mL = p.mp * 1000.0;
    ASSERT_TRUE(writer.Append(row, error)) << error;
  }
  ASSERT_TRUE(writer.Commit(error)) << error;

  std::vector<Point> from_table, from_list;
  std::string message;
  // Both readers must give the same names, positions and classes, and every point must be marked
  // as a control point.
  ASSERT_TRUE(ReadControlPoints(dir / "kootable.db", kTypeTable, from_table, message)) << message;
  ASSERT_TRUE(ReadControlPoints(fs::path(LOTA_LISTS_DIR) / "LOTA.KL", kTypeList, from_list, message))
      << message;
  ASSERT_EQ(from_table.size(), from_list.size());
  for (std::size_t i = 0; i < from_table.size(); ++i) {
    SCOPED_TRACE(from_list[i].name);
    EXPECT_EQ(from_table[i].name, from_list[i].name);
    EXPECT_NEAR(from_table[i].y, from_list[i].y, 1e-6);
    EXPECT_NEAR(from_table[i].x, from_list[i].x, 1e-6);
    EXPECT_EQ(from_table[i].lgs, from_list[i].lgs);
    EXPECT_EQ(from_table[i].status, kStatusControl);
  }
  EXPECT_NEAR(from_table[1].y, 3512345.100, 1e-6);  // "1200123", not 7012345.100
}

// Inputs that cannot be used: a message, no output at all, and the old outputs stay.
TEST(Job, UnusableInputsStopBeforeAnythingIsWritten) {
  // Each case must fail on input with exit code 1 and a message starting with the expected text.
  // The directory listing must stay the same, so no output file is created, replaced or left
  // behind.
  Scratch dir;
  const fs::path old_listing = dir / "LotaPost.LST";
  WriteCrLf(old_listing, "alt\n");
  // Unlike plan numbers, the coordinate list does not accept a decimal comma, so this list cannot
  // be opened.
  WriteCrLf(dir / "KOMMA.KL",
            "  2    1       0.000       0.000  100  100  1   9  0   0\nT\nK\n"
            "A                  1     1000,000     2000.000    0.000    0.000    0.000  0.007  0.007  "
            "0.010  0.010  0.007   0.00 NP\n");
  WriteCrLf(dir / "ZAHL.RPL", " 2.00 A B 10x\n");
  WriteCrLf(dir / "ANSCHL.TXT", "");
  WriteCrLf(dir / "KooTABLE.DB", "keine Datenbank\n");
  const struct {
    const char* what;
    fs::path control;
    int type;
    fs::path plan;
    const char* message;
  } cases[] = {
      {"list of heights", fs::path(LOTA_LISTS_DIR) / "LOTA.H", kTypeList, kData / "PLAN.RPL",
       "Kann Anschlusspunktdatei nicht verwenden: die Koordinatenliste vom Typ 1"},
      {"decimal comma in the list", dir / "KOMMA.KL", -1, kData / "PLAN.RPL",
       "Kann Anschlusspunktdatei nicht öffnen."},
      {"missing control points", dir / "FEHLT.KL", -1, kData / "PLAN.RPL",
       "Kann Anschlusspunktdatei nicht öffnen."},
      {"no table file", dir / "KooTABLE.DB", -1, kData / "PLAN.RPL",
       "Kann Anschlusspunktdatei nicht öffnen."},
      {"unknown file type", dir / "ANSCHL.TXT", -1, kData / "PLAN.RPL",
       "Kann den Dateityp von"},
      {"missing plan", kData / "ANSCHL.KL", -1, dir / "FEHLT.RPL",
       "Kann Rechenplananweisungen nicht öffnen."},
      {"no plan given", kData / "ANSCHL.KL", -1, "", "Keine Rechenanweisungen gesetzt."},
      {"bad number in the plan", kData / "ANSCHL.KL", -1, dir / "ZAHL.RPL",
       "Fehler: 10x ist kein gültiger Double Wert."},
  };
  const std::vector<std::string> before = Names(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    JobRequest r = FixtureJob(dir.path(), kTypeList);
    r.control_points = c.control;
    // An input type of −1 leaves the type to be worked out from the file, as the ".TXT" case shows
    // by failing on the type.
    r.input_type = c.type;
    r.plan = c.plan;
    const JobOutcome o = RunJob(r);
    EXPECT_EQ(o.status, JobStatus::kInputFailed);
    EXPECT_EQ(ExitCodeOf(o), 1);
    EXPECT_EQ(o.message.rfind(c.message, 0), 0u) << o.message;
    EXPECT_EQ(Names(dir.path()), before);
  }
  // WriteCrLf turned "\n" into CR LF; the old listing must still hold exactly that content.
  EXPECT_EQ(ReadAll(old_listing), "alt\r\n");
}

// A plan with headings, junk, unknown selectors and a missing point runs to its end: protocol
// lines, exit code 1, and no point at 0/0 in any output.
TEST(Job, FailedLinesAreReportedAndTheRestIsWritten) {
  // The plan mixes lines that are ignored (heading, blank line, "####"), an unknown selector
  // 17.00, an incomplete line, unknown points (XX, ZZ) and an arc that fails as a result. The job
  // still runs to the end and writes what it could compute, with the status kLineFailed and exit
  // code 1.
  Scratch dir;
  WriteCrLf(dir / "JUNK.RPL",
            "Rechenplan mit Fehlern\n"
            "\n"
            "#### Unsinn\n"
            "17.00 A B C\n"
            " 2.00 A\n"
            " 2.00 A XX 10\n"
            "23.01 S1 A 50 D 50\n"
            "23.01 S9 A 50 ZZ 50\n"
            " 9.00 A C E ZZ S8\n"
            "25.20 100 1 10.0 20.0\n"
            "25.20 0100 1 30.0 40.0\n");
  JobRequest r = FixtureJob(dir.path(), kTypeList);
  r.plan = dir / "JUNK.RPL";
  const JobOutcome o = RunJob(r);
  ASSERT_EQ(o.status, JobStatus::kLineFailed) << o.message;
  EXPECT_EQ(ExitCodeOf(o), 1);
  const std::string listing = ReadAll(dir / "LotaPost.LST");
  // (the file is Windows-1252: the lines looked for are plain ASCII)
  for (const char* line : {" 2.00 A Fehler** Zeile unvollst", "2.00 A                XX                 10.000 **Fehler P2 fehlt",
                           "23.01 S9 A 50 ZZ 50 Fehler** PB Bogenschnitt nicht berechenbar",
                           " 9.00 ZZ fehlt", "      S9             nicht berechnet"})
    EXPECT_NE(listing.find(line), std::string::npos) << line;
  // S9 cannot be computed, so it must not appear in the list at 0/0.
  EXPECT_EQ(ReadAll(dir / "LOTAPOST.KL").find("0.000       0.000"), std::string::npos);
  CoordinateList list;
  std::string error;
  ASSERT_EQ(ReadCoordinateList(dir / "LOTAPOST.KL", list, error), CoordinateListRead::kRead);
  // Every point reads back, "100" and "0100" as two points.
  std::vector<std::string> names;
  for (const CoordinatePoint& p : list.points) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"0100", "100", "S1"}));
  // "0100" sorts first and takes its y of 30.0 from its own 25.20 line, not from the one for
  // "100".
  EXPECT_NEAR(list.points[0].y, 30.0, 1e-9);
}

// A table held by another program, or a directory that cannot be written: a message and every
// earlier output as it was, no temporary file left.
TEST(Job, OutputsAreReplacedAllOrNothing) {
  // The first run creates every output, including STRKTRTable.DB, so there is a table to lock.
  Scratch dir;
  ASSERT_EQ(RunJob(FixtureJob(dir.path(), kTypeList)).status, JobStatus::kComputed);
  WriteCrLf(dir / "LOTAPOST.KL", "alte Liste\n");
  WriteCrLf(dir / "LotaPost.LST", "altes Protokoll\n");
  const std::vector<std::string> before = Names(dir.path());

  ::setenv("LOTA_TABLES_BUSY_TIMEOUT_MS", "50", 1);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "STRKTRTable.DB").c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock on the table file and holds it until the ROLLBACK below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const JobOutcome locked = RunJob(FixtureJob(dir.path(), kTypeList));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ::unsetenv("LOTA_TABLES_BUSY_TIMEOUT_MS");
  EXPECT_EQ(locked.status, JobStatus::kOutputFailed);
  EXPECT_NE(locked.message.find("locked"), std::string::npos) << locked.message;
  // The list and listing keep their old text, and no new file appears, so a failure in one output
  // leaves all of them unchanged.
  EXPECT_EQ(ReadAll(dir / "LOTAPOST.KL"), "alte Liste\r\n");
  EXPECT_EQ(ReadAll(dir / "LotaPost.LST"), "altes Protokoll\r\n");
  EXPECT_EQ(Names(dir.path()), before);

  // Permissions do not stop root, so this part runs only for another user.
  if (::geteuid() != 0) {  // root writes anywhere
    Scratch closed;
    // The directory can be read and entered but not written, so the job can create nothing in it.
    fs::permissions(closed.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const JobOutcome o = RunJob(FixtureJob(closed.path(), kTypeAlk));
    EXPECT_EQ(o.status, JobStatus::kOutputFailed);
    EXPECT_FALSE(o.message.empty());
    EXPECT_TRUE(Names(closed.path()).empty());
  }
}

}  // namespace
}  // namespace lota::lotapost
