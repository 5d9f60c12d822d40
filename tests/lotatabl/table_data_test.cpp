// The viewer's logic without widgets: display texts, sorting, the point filter, CSV fields, the
// command line, and reading tables the tables library wrote.
#include <array>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "lotatabl/command_line.h"
#include "lotatabl/csv.h"
#include "lotatabl/table_data.h"
#include "test_support.h"

namespace lota::tabl {
namespace {

using testing::ScratchDir;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each case gives a value, a field-descriptor format and the exact text expected. Halves round
// away from zero, so 2.5 in "0" gives "3". But 45.675 in "#.00" gives "45.67", because the stored
// double is 45.674999..., so rounding works on the binary value and not on the decimal literal.
// With an empty format the cases fit fifteen significant digits: 123456789.123456789 becomes
// "123456789.123457" and 0.1 + 0.2 becomes "0.3".
TEST(DisplayFormat, NumbersShowInTheFormatsOfTheFieldDescriptors) {
  struct Case {
    double value;
    const char* format;
    const char* text;
  };
  // A value that rounds to zero loses its minus sign: -0.4 in "0" gives "0", -0.004 in "#.00"
  // gives ".00", and -0.0 with no format gives "0". Otherwise the sign stays, as -0.25 in "#.000"
  // gives "-.250".
  const Case cases[] = {
      {-3.4, "0", "-3"},
      {2.5, "0", "3"},                 // half away from zero, as the listings round
      {-0.4, "0", "0"},                // no minus sign on a zero
      {0.5, "#.00", ".50"},            // '#': no leading zero
      {-0.004, "#.00", ".00"},
      {0.125, "#.00", ".13"},
      {45.675, "#.00", "45.67"},       // rounded on its 17 significant digits: 45.674999...
      {12.25, "#.0", "12.3"},
      {5540758.78849, "#.000", "5540758.788"},
      {-0.25, "#.000", "-.250"},
      {0.1234, "0.000", "0.123"},      // '0': the leading zero stays
      {399.99996, "#.0000", "400.0000"},
      {1000.02, "", "1000.02"},        // no format: the general form
      {0.1 + 0.2, "", "0.3"},
      {1e-7, "", "1e-07"},
      {123456789.123456789, "", "123456789.123457"},
      {-0.0, "", "0"},
      {kNaN, "#.000", ""},             // no value
      {kNaN, "", ""},
  };
  for (const Case& c : cases) {
    // The value and the format are streamed into the message so that a failing case names itself.
    EXPECT_EQ(FormatNumber(c.value, c.format), c.text) << c.value << " in \"" << c.format << "\"";
  }
}

// Runs of digits compare by their value, so "2" sorts before "10". Letters compare without case
// first, so "A7" sorts before "a10" because 7 is less than 10. Names equal but for case or leading
// zeros still differ: "a" after "A", "007" before "7". Digits sort before letters, a name sorts
// before a longer name it begins, and a multibyte letter does not end a number run.
TEST(PointNames, SortAsNumbersWhereTheyAreNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"2", "10", -1},        {"10", "9", 1},       {"A7", "a10", -1},    {"P2-1", "P2-03", -1},
      {"1001", "1001", 0},    {"007", "7", -1},     {"a", "A", 1},        {"", "1", -1},
      {"N3", "N3a", -1},      {"Z", "1", 1},        {"Höhe2", "Höhe10", -1},
  };
  for (const Case& c : cases) {
    const int got = ComparePointNames(c.a, c.b);
    // Only the sign of the result is compared, since any magnitude may come back. The second check
    // demands exact antisymmetry: swapping the names must negate the very same value.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(-ComparePointNames(c.b, c.a), got) << c.b << " vs " << c.a;
  }
}

// Blanks around the filter are dropped, and an empty filter keeps everything. Without wildcards
// the filter is a case-blind substring test, so "10" is found in "2010". With '*' or '?' the whole
// name must match, so "1*" rejects "2001". '?' takes one character, even the two-byte "Ä", and '*'
// may match nothing.
TEST(PointFilter, ContainsOrMatchesAPattern) {
  struct Case {
    const char* filter;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"", "1001", true},        {"  10 ", "1001", true},   {"10", "2010", true},
      {"10", "2001", false},     {"n3", "N3", true},        {"1*", "1001", true},
      {"1*", "2001", false},     {"*01", "2001", true},     {"2?01", "2001", true},
      {"2?01", "201", false},    {"?", "Ä", true},          {"*", "", true},
      {"a*b*c", "aXbYc", true},  {"a*b*c", "aXbY", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PointFilter(c.filter).Matches(c.name), c.matches) << c.filter << " on " << c.name;
  }
}

// A field is quoted only when it holds a comma, a quote, LF or CR, and quotes inside are doubled.
// Leading and trailing blanks stay, unquoted.
TEST(Csv, FieldsAreQuotedAsRfc4180Says) {
  EXPECT_EQ(CsvField("1001"), "1001");
  EXPECT_EQ(CsvField(""), "");
  EXPECT_EQ(CsvField("N,3"), "\"N,3\"");
  EXPECT_EQ(CsvField("N\"3"), "\"N\"\"3\"");
  EXPECT_EQ(CsvField("a\nb"), "\"a\nb\"");
  EXPECT_EQ(CsvField("a\rb"), "\"a\rb\"");
  EXPECT_EQ(CsvField(" a "), " a ");
  // Tab-separated text has no quoting, so a tab or a line break inside a field becomes a blank.
  // Each row ends in "\n", and an empty field stays empty between its tabs.
  EXPECT_EQ(TabSeparated({{"1", "a\tb"}, {"", "c\nd"}}), "1\ta b\n\tc d\n");
}

// One file and "--csv" are taken in either order, and "--" ends the options so that "-odd.DB"
// counts as a file. A bad line is one with "--csv" but no file, two files, a repeated or unknown
// option, "--help" with a file, or an empty argument.
TEST(CommandLine, ModesAndBadLines) {
  using Mode = CommandLine::Mode;
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    const char* file;
  };
  const Case cases[] = {
      {{}, Mode::kWindow, ""},
      {{"p/KooTABLE.DB"}, Mode::kWindow, "p/KooTABLE.DB"},
      {{"--csv", "p/KooTABLE.DB"}, Mode::kCsv, "p/KooTABLE.DB"},
      {{"p/KooTABLE.DB", "--csv"}, Mode::kCsv, "p/KooTABLE.DB"},
      {{"--csv", "--", "-odd.DB"}, Mode::kCsv, "-odd.DB"},
      {{"--help"}, Mode::kHelp, ""},
      {{"--version"}, Mode::kVersion, ""},
      {{"--csv"}, Mode::kBad, ""},
      {{"--csv", "a.DB", "b.DB"}, Mode::kBad, ""},
      {{"--csv", "--csv", "a.DB"}, Mode::kBad, ""},
      {{"-x", "a.DB"}, Mode::kBad, ""},
      {{"--help", "a.DB"}, Mode::kBad, ""},
      {{""}, Mode::kBad, ""},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.mode, c.mode) << ::testing::PrintToString(c.args);
    // Only the window and CSV modes carry a file, so the file is checked only for them.
    if (c.mode == Mode::kWindow || c.mode == Mode::kCsv) {
      EXPECT_EQ(line.file, c.file);
    }
  }
}

// Tables written by the library come back with every kind of field shown as the viewer shows
// it, in ID order whatever the order of writing.
TEST(TableData, ReadsEveryKindOfFieldInIdOrder) {
  ScratchDir dir;
  // X has many decimals to show the "#.000" rounding, and H has no value, so its text must be
  // empty.
  tables::PointRow a = testing::Point(3, "N3", 5540758.78849, 3571686.3866, kNaN);
  a.NIV = 2;
  a.UND = 47.25;
  tables::PointRow b = testing::Point(1, "1001", 0.5, -0.25, 110.0);
  tables::DistanceRow d = testing::Distance(1, "1001", "N3", 1000.02);
  // NK is set to show that a boolean reads back as "1", and an unset one as "0".
  d.NK = true;
  tables::WgsPointRow w;
  w.ID = 1;
  w.PKT = "G1";
  w.Zeit = "2001-03-12T14:30:00";
  // Row ID 3 is written before ID 1, yet the checks below expect ID 1 at row 0, so loading sorts
  // by ID and not by the order of writing.
  testing::WriteTables(dir.path(), std::vector{a, b}, std::vector{d}, std::vector{w});

  TableData points;
  std::string error;
  // The name asked for is in lower case, yet File() reports the name as it is on disk.
  ASSERT_TRUE(LoadTable(dir / "kootable.db", points, error)) << error;  // any case
  EXPECT_EQ(points.Table(), TableId::kPoints);
  EXPECT_EQ(points.File().filename(), "KooTABLE.DB");
  EXPECT_EQ(points.State(), tables::TableState::kComplete);
  ASSERT_EQ(points.RowCount(), 2u);
  // Finds a column by field name. After a failure it returns 0 so that the test goes on without an
  // out-of-range index.
  const auto column = [&points](std::string_view name) {
    for (std::size_t c = 0; c < points.ColumnCount(); ++c) {
      if (points.Field(c).name == name) return c;
    }
    ADD_FAILURE() << name;
    return std::size_t{0};
  };
  EXPECT_EQ(points.Text(0, column("ID")), "1");
  EXPECT_EQ(points.Text(1, column("ID")), "3");
  EXPECT_EQ(points.Text(1, column("PKT")), "N3");
  EXPECT_EQ(points.Text(1, column("NIV")), "2");
  // 5540758.78849 in "#.000" shows as "5540758.788", and 0.5 as ".500" with no leading zero.
  EXPECT_EQ(points.Text(1, column("X")), "5540758.788");
  EXPECT_EQ(points.Text(0, column("X")), ".500");
  EXPECT_EQ(points.Text(0, column("Y")), "-.250");
  EXPECT_EQ(points.Text(1, column("H")), "");  // no value
  EXPECT_EQ(points.Text(1, column("UND")), "47.25");
  EXPECT_EQ(points.Text(1, column("ST")), "NP");
  EXPECT_EQ(points.Field(column("H")).DisplayLabel(), "Höhe");
  // PointColumns lists the columns that hold point names: PKT alone here, P1 and P2 in the
  // distances.
  EXPECT_EQ(points.PointColumns(), std::vector<std::size_t>{column("PKT")});

  TableData distances;
  ASSERT_TRUE(LoadTable(dir / "STRTABLE.DB", distances, error)) << error;
  // NK and FF are the last two columns of STRTABLE. NK was set true, and FF is left at its
  // default.
  EXPECT_EQ(distances.Text(0, distances.ColumnCount() - 2), "1");  // NK
  EXPECT_EQ(distances.Text(0, distances.ColumnCount() - 1), "0");  // FF
  EXPECT_EQ(distances.PointColumns().size(), 2u);

  TableData wgs;
  ASSERT_TRUE(LoadTable(dir / "WGSTABLE.DB", wgs, error)) << error;
  EXPECT_EQ(wgs.Text(0, wgs.ColumnCount() - 2), "2001-03-12T14:30:00");

  // A copy under a name of its own is known by the table inside.
  fs::copy_file(dir / "STRTABLE.DB", dir / "Strecken alt.sqlite");
  TableData copy;
  ASSERT_TRUE(LoadTable(dir / "Strecken alt.sqlite", copy, error)) << error;
  EXPECT_EQ(copy.Table(), TableId::kDistances);

  // Freshly created tables await the rows of a run.
  std::string e;
  // Only MLTABLE is recreated. Its state is kAwaitingRows, which tells apart a table not yet
  // filled from a complete table with no rows.
  ASSERT_TRUE(tables::RecreateTables(dir.path(), std::array{TableId::kMeasuringLines}, e)) << e;
  TableData lines;
  ASSERT_TRUE(LoadTable(dir / "MLTABLE.DB", lines, error)) << error;
  EXPECT_EQ(lines.State(), tables::TableState::kAwaitingRows);
  EXPECT_EQ(lines.RowCount(), 0u);
  EXPECT_EQ(lines.Field(0).DisplayLabel(), "Linie");
}

TEST(TableData, SortsByAnyColumnAndFiltersByPoint) {
  ScratchDir dir;
  // IDs 1 and 4 tie on X at 3.0, ID 2 has no X, and the names mix numbers, letters and case.
  testing::WriteTables(dir.path(),
                       std::vector{testing::Point(1, "10", 3.0, 0, 1), testing::Point(2, "2", kNaN, 0, 1),
                                   testing::Point(3, "A7", 1.0, 0, 1), testing::Point(4, "1001", 3.0, 0, 1),
                                   testing::Point(5, "a10", 2.0, 0, 1)},
                       std::vector{testing::Distance(1, "2", "1001", 1), testing::Distance(2, "A7", "10", 1),
                                   testing::Distance(3, "A7", "2", 1)});
  TableData points;
  std::string error;
  ASSERT_TRUE(LoadTable(dir / "KooTABLE.DB", points, error)) << error;
  // Turns row indices into IDs by reading the ID text in column 0.
  const auto ids = [&points](const std::vector<std::uint32_t>& rows) {
    std::vector<int> out;
    for (auto r : rows) out.push_back(std::stoi(points.Text(r, 0)));
    return out;
  };
  // X (column 3): no value first, ties (3.0) keep the ID order in both directions.
  EXPECT_EQ(ids(points.SortedRows(3, true)), (std::vector{2, 3, 5, 1, 4}));
  // Descending is not the reverse of ascending: the tie 1, 4 keeps ID order, and the row with no
  // value moves to the end.
  EXPECT_EQ(ids(points.SortedRows(3, false)), (std::vector{1, 4, 5, 3, 2}));
  // PKT: as numbers where they are numbers.
  EXPECT_EQ(ids(points.SortedRows(1, true)), (std::vector{2, 1, 4, 3, 5}));
  // The names have no ties, so here descending is the exact reverse of ascending.
  EXPECT_EQ(ids(points.SortedRows(1, false)), (std::vector{5, 3, 4, 1, 2}));
  // The filter keeps the order it is given.
  EXPECT_EQ(ids(points.Filtered(points.SortedRows(3, false), PointFilter("10"))),
            (std::vector{1, 4, 5}));
  // IdOrder gives the rows in ID order. "1*" keeps "10" (ID 1) and "1001" (ID 4) but drops "a10",
  // whose name does not start with 1.
  EXPECT_EQ(ids(points.Filtered(IdOrder(points), PointFilter("1*"))), (std::vector{1, 4}));

  // In a table of observations either point matches.
  TableData distances;
  ASSERT_TRUE(LoadTable(dir / "STRTABLE.DB", distances, error)) << error;
  // The result is row indices. Row 0 has "2" as P1 and row 2 has it as P2, while row 1, from A7 to
  // 10, has no 2.
  EXPECT_EQ(distances.Filtered(IdOrder(distances), PointFilter("2")),
            (std::vector<std::uint32_t>{0, 2}));
}

TEST(Csv, ExportReplacesTheFileWholeOrLeavesItAlone) {
  ScratchDir dir;
  // The name N,"2 needs quoting and a doubled quote, and its H has no value, so its field must
  // come out empty.
  testing::WriteTables(dir.path(), std::vector{testing::Point(1, "1", 1, 2, 3),
                                               testing::Point(2, "N,\"2", 4, 5, kNaN)});
  TableData points;
  std::string error;
  ASSERT_TRUE(LoadTable(dir / "KooTABLE.DB", points, error)) << error;
  const fs::path target = dir / "export.csv";
  // Content already in the target shows that the export replaces it whole.
  testing::WriteFile(target, "old");
  // Row index 1 is the point with ID 2, the only row exported.
  const std::vector<std::uint32_t> rows = {1};
  ASSERT_TRUE(ExportCsvFile(points, rows, target, error)) << error;
  // The header holds field names, and the unset numeric fields read 0. X of 4 shows as "4.000"
  // through its field format, and the missing H is an empty field.
  EXPECT_EQ(testing::ReadFile(target),
            "ID,PKT,NIV,X,Y,H,UND,dY,dX,dH,dP,mY,mX,mH,mL,A,B,Phi,ST,LS\n"
            "2,\"N,\"\"2\",0,4.000,5.000,,0,0,0,0,0,0,0,0,0,0,0,0,NP,0\n");
  // After a good export no side file by this name may stay beside the target.
  EXPECT_FALSE(fs::exists(dir / ".export.csv.new"));

  EXPECT_FALSE(ExportCsvFile(points, rows, dir / "no such dir" / "x.csv", error));
  // On failure the message names the target file.
  EXPECT_NE(error.find("x.csv"), std::string::npos) << error;
}

}  // namespace
}  // namespace lota::tabl
