// Coordinate lists read back, and the cadastral exchange files made from them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "conversions/cadastral_export.h"
#include "conversions_test_support.h"
#include "records/coordinate_list.h"
#include "tables/result_tables.h"
#include "text/number_format.h"

namespace lota::conv {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// This directory holds the sample lists LOTA.KL, LOTA.KLH and LOTA.H that several tests read.
const fs::path kLists = LOTA_COORDINATE_LISTS;

// A failed read adds a non-fatal failure that shows the reader's error. The possibly partial list
// is still returned, so the test's later expectations report too.
CoordinateList Read(const fs::path& file) {
  CoordinateList list;
  std::string error;
  EXPECT_EQ(ReadCoordinateList(file, list, error), CoordinateListRead::kRead) << error;
  return list;
}

// The text is split at '\n' only, so any CR stays in the line. A final line without '\n' still
// counts, and a trailing '\n' adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The point is marked as having a position, a height and a height error, so each export sees every
// field filled in.
CoordinatePoint Point(const char* name, double y, double x, double h, double mh, double mp,
                      const char* status = "NP", int level = 0) {
  CoordinatePoint p;
  p.name = name;
  p.y = y;
  p.x = x;
  p.h = h;
  p.mh = mh;
  p.mp = mp;
  p.level = level;
  p.status = status;
  p.has_position = p.has_height = p.has_height_error = true;
  return p;
}

// The header constants are set to non-zero values on purpose. The expected Qzverm lines still show
// y 12345.678 as 12345.678, which proves the exports never add the constants.
CoordinateList ListOf(int type, std::vector<CoordinatePoint> points, int position_status = 100) {
  CoordinateList list;
  list.header.type = type;
  list.header.y_offset = 3500000.0;  // information only: never added
  list.header.x_offset = 5600000.0;
  list.header.position_status = position_status;
  list.points = std::move(points);
  return list;
}

TEST(CoordinateList, ReadsEachTypeWithCoordinatesAsTheyStand) {
  const CoordinateList kl = Read(kLists / "LOTA.KL");
  EXPECT_EQ(kl.header.type, 2);
  EXPECT_EQ(kl.header.new_points, 6);
  EXPECT_DOUBLE_EQ(kl.header.y_offset, 3500000.0);
  EXPECT_DOUBLE_EQ(kl.header.x_offset, 5600000.0);
  EXPECT_EQ(kl.header.position_status, 100);
  EXPECT_EQ(kl.title_line, "Flur 3 Berechnet: 13.12.2026 -  10.15 Uhr.");
  ASSERT_EQ(kl.points.size(), 7u);
  const CoordinatePoint& first = kl.points[0];
  EXPECT_EQ(first.name, "12345678200123");
  EXPECT_EQ(first.level, 1234);
  EXPECT_DOUBLE_EQ(first.y, 3512345.1);  // not 7012345.1: the header's constant is in it already
  EXPECT_DOUBLE_EQ(first.x, 5612345.2);
  EXPECT_DOUBLE_EQ(first.mp, 0.015);
  EXPECT_TRUE(first.has_position);
  EXPECT_FALSE(first.has_height);
  EXPECT_EQ(kl.points[6].status, "FP");
  EXPECT_EQ(kl.points[6].line_number, 10);

  const CoordinateList klh = Read(kLists / "LOTA.KLH");
  ASSERT_EQ(klh.points.size(), 5u);
  EXPECT_EQ(klh.points[0].name, "1234/5");
  EXPECT_DOUBLE_EQ(klh.points[0].h, 123.456);
  EXPECT_DOUBLE_EQ(klh.points[0].mh, 0.005);
  EXPECT_DOUBLE_EQ(klh.points[1].mp, 0.035);
  EXPECT_EQ(klh.points[2].status, "FH");
  EXPECT_TRUE(klh.points[0].has_position && klh.points[0].has_height);

  const CoordinateList h = Read(kLists / "LOTA.H");
  ASSERT_EQ(h.points.size(), 3u);
  EXPECT_FALSE(h.points[0].has_position);
  EXPECT_DOUBLE_EQ(h.points[0].h, 101.001);
  EXPECT_DOUBLE_EQ(h.points[0].mh, 0.003);
  // This height point carries its own level field, which is flagged by extra_level and read as 2.
  EXPECT_TRUE(h.points[1].extra_level);
  EXPECT_EQ(h.points[1].level, 2);
  EXPECT_DOUBLE_EQ(h.points[1].h, 101.011);
  EXPECT_EQ(h.points[2].status, "FH");
}

TEST(CoordinateList, HeaderLineReadsBackForEveryCountAndConstant) {
  ScratchDir dir;
  struct Case {
    int count;
    double y0, x0;
    const char* line;
  };
  // A null line means the text is not compared, and only the round trip is checked. 99999 is the
  // largest count that fits five digits, and 1234567 goes well past it.
  const Case cases[] = {
      {6, 3500000.0, 5600000.0, "  2    6 3500000.000 5600000.000  100    0  1   9  0   0"},
      {99999, 0.0, 0.0, nullptr},
      // Six digits: the count overflows its column, so touching fields are set apart.
      {100000, 32500000.0, 5600000.0, "  2 100000 32500000.000 5600000.000  100    0  1   9  0   0"},
      {1234567, 0.0, 0.0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    CoordinateListHeader h;
    h.type = 2;
    h.new_points = c.count;
    h.y_offset = c.y0;
    h.x_offset = c.x0;
    h.position_status = 100;
    h.ellipsoid_code = 1;
    h.central_meridian = 9;
    const std::string line = CoordinateListHeaderLine(h);
    if (c.line) {
      EXPECT_EQ(line, c.line);
    }
    // The header announces c.count points but no point line follows, so the reader must not
    // require the count to match the lines.
    dir.Write("L.KL", {line, "Titel", "PUNKTNUMMER"});
    const CoordinateList back = Read(dir.Path() / "L.KL");
    EXPECT_EQ(back.header.type, 2);
    EXPECT_EQ(back.header.new_points, c.count);
    EXPECT_DOUBLE_EQ(back.header.y_offset, c.y0);
    EXPECT_DOUBLE_EQ(back.header.x_offset, c.x0);
    EXPECT_EQ(back.header.position_status, 100);
    EXPECT_EQ(back.header.central_meridian, 9);
  }
}

TEST(CoordinateList, RefusesLinesWithoutTheNumbersOfTheirType) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    CoordinateListRead result;
  };
  // head announces type 2, one new point and zero constants. good is a full point line: name,
  // level, y, x, six more numbers and the status.
  const std::string head = "  2    1       0.000       0.000  100  100  1   9  0   0";
  const std::string good = "1001               1     1000.000     2000.000    0.010   -0.020    0.022  0.011  0.011  0.015 NP";
  // In the "constant filling its field" case, "132500000.000" is the count 1 run into
  // 32500000.000. new_points must still read 1, so the header is split by column and not only at
  // blanks. The good case also shows that a trailing empty line is accepted.
  for (const Case& c : {
           Case{"good", {head, "t", "c", good, ""}, CoordinateListRead::kRead},
           Case{"constant filling its field",
                {"  2    132500000.000 5600000.000  100  100  4   9  1   0", "t", "c", good}, CoordinateListRead::kRead},
           Case{"no header", {"Koordinaten", "t", "c", good}, CoordinateListRead::kBadLine},
           Case{"empty file", {}, CoordinateListRead::kBadLine},
           Case{"letter in a number", {head, "t", "c", good, "1002  1 1000.0 20x0.0 0 0 0 0 0 0.015 NP"}, CoordinateListRead::kBadLine},
           Case{"decimal comma", {head, "t", "c", "1002  1 1000,5 2000.0 0 0 0 0 0 0.015 NP"}, CoordinateListRead::kBadLine},
           Case{"too few columns", {head, "t", "c", "1002  1 1000.0 2000.0 NP"}, CoordinateListRead::kBadLine},
           Case{"no status", {head, "t", "c", "1002  1 1000.0 2000.0 0 0 0 0 0 0.015 0.1"}, CoordinateListRead::kBadLine},
       }) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir.Write("L.KL", c.lines);
    CoordinateList list;
    std::string error;
    EXPECT_EQ(ReadCoordinateList(file, list, error), c.result);
    if (c.result == CoordinateListRead::kRead) {
      EXPECT_EQ(list.header.type, 2);
      EXPECT_EQ(list.header.new_points, 1);
      EXPECT_EQ(list.header.position_status, 100);
      ASSERT_EQ(list.points.size(), 1u);
      EXPECT_DOUBLE_EQ(list.points[0].y, 1000.0);
    }
    if (c.result == CoordinateListRead::kBadLine) {
      // Every refused file's error names the file and then the line number.
      EXPECT_NE(error.find("L.KL: Zeile "), std::string::npos) << error;
    }
  }
  CoordinateList list;
  std::string error;
  // A file that cannot be opened gives its own result, kCannotOpen, distinct from kBadLine.
  EXPECT_EQ(ReadCoordinateList(dir.Path() / "missing.KL", list, error), CoordinateListRead::kCannotOpen);
}

TEST(CadastralExport, AccuracyClassesAndDistricts) {
  // The class limits are inclusive. mp 0.02 is still class 1 and 0.0200001 is class 2; 0.04 is
  // still class 2 and 0.0400001 is class 3.
  for (const auto& [mp, cls] : std::vector<std::pair<double, int>>{
           {0.0, 1}, {0.02, 1}, {0.0200001, 2}, {0.04, 2}, {0.0400001, 3}}) {
    EXPECT_EQ(PositionAccuracyClass(mp), cls) << mp;
  }
  struct Case {
    const char* name;
    double y, x;
    const char* alk;
  };
  // A 14-character name comes back unchanged. An easting of 1010 or a northing of 999 leaves the
  // name without a district. The easting 3512999.9999 gives the same district as 3512345.1, so its
  // digits are cut, not rounded; rounding to 3513000 would have changed them.
  for (const Case& c : {Case{"1200123", 3512345.1, 5612345.2, "35561212200123"},
                        Case{"35561212200123", 3512345.1, 5612345.2, "35561212200123"},
                        Case{"123", 3512345.1, 5612345.2, "35561212123"},
                        Case{"1200123", 1010.0, 5612345.2, "1200123"},      // local easting: no district
                        Case{"1200123", 3512345.1, 999.0, "1200123"},
                        Case{"1200123", 3512999.9999, 5612000.0, "35561212200123"}}) {
    EXPECT_EQ(AlkPointName(c.name, c.y, c.x), c.alk) << c.name << " " << c.y;
  }
  // Positions past the end of a text give nothing, as the name rules expect.
  EXPECT_EQ(CopyText("12", 5, 1), "");
  // Positions are 1-based: position 5 with length 1 of "1234T56" is the T.
  EXPECT_EQ(CopyText("1234T56", 5, 1), "T");
  // A length running past the end is clipped to the characters that are there.
  EXPECT_EQ(CopyText("12", 1, 8), "12");
}

TEST(CadastralExport, QzvermLines) {
  struct Case {
    const char* what;
    int type;
    CoordinatePoint point;
    const char* line;  // nullptr: skipped
  };
  // Each case is a one-point list. The single digit after the name follows PositionAccuracyClass:
  // mp 0.015 gives 1, 0.035 gives 2 and 0.045 gives 3. A seven-digit easting overflows its
  // ten-character field, so the two coordinates touch with no blank between them.
  const Case cases[] = {
      {"capitals none, slash removed, E range", 3, Point("1234/5", 12345.678, 23456.789, 123.456, 0.005, 0.015),
       " 12345.678  23456.789  123.456           12345 1 2 E 1"},
      {"leading capitals", 3, Point("AB1234", 12345.678, 23456.789, 123.456, 0.005, 0.035),
       " 12345.678  23456.789  123.456    AB      1234 2 2 A 1"},
      {"position list: no height", 2, Point("1234/5", 12345.678, 23456.789, 123.456, 0.005, 0.015),
       " 12345.678  23456.789                    12345 1   E 1"},
      {"height poorly determined", 3, Point("12349", 12346.0, 23457.0, 0.5, 5.0, 0.045),
       " 12346.000  23457.000                    12349 3   E 1"},
      {"large height kept", 3, Point("12649", 12346.0, 23457.0, 1.0, 5.0, 0.015),
       " 12346.000  23457.000    1.000           12649 1 2 E 1"},
      {"height list: no coordinates, class 1", 1, Point("7", 0, 0, 101.001, 0.003, 0.5),
       "     0.000      0.000  101.001               7 1 2 A 1"},
      {"seven-digit easting widens", 2, Point("12", 3512001.0, 5612001.0, 0, 0, 0.05),
       "3512001.0005612001.000                       12 3   A 1"},
      {"E range 500-699", 2, Point("10699", 1, 2, 0, 0, 0.01), "     1.000      2.000                    10699 1   E 1"},
      {"A beyond 699", 2, Point("10700", 1, 2, 0, 0, 0.01), "     1.000      2.000                    10700 1   A 1"},
      {"fifth character T", 2, Point("1234T0001", 1, 2, 0, 0, 0.01), nullptr},
      {"ends in a letter", 2, Point("100A", 1, 2, 0, 0, 0.01), nullptr},
      {"geographic list", 4, Point("1001", 1, 2, 0, 0, 0.01), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ExportText out = QzvermText(ListOf(c.type, {c.point}));
    // A case that makes a line expects exactly that line plus '\n'. A skipped point yields no text
    // at all, not even an empty line.
    EXPECT_EQ(out.text, c.line ? std::string(c.line) + "\n" : std::string());
  }
}

TEST(CadastralExport, AlkLines) {
  const std::string header =
      "NBZ     PAT PNR  VAT BOS BEV LST LGS   KOR       KOH          HGB   S  Funktion\n" + std::string(80, '=') + "\n";
  const ExportText kl = AlkText(Read(kLists / "LOTA.KL"));
  // The sample has 7 points but only 5 are written. The text has 7 lines: the 2 header lines plus
  // one per written point.
  EXPECT_EQ(kl.points, 5);
  const auto lines = Lines(kl.text);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(kl.text.substr(0, header.size()), header);
  EXPECT_EQ(lines[2], "35561212 2 00123 1234 0 +0.0 100 1 3512345.100 5612345.200     0.000 3 **FU0000");
  EXPECT_EQ(lines[3], "35561212 2 00123   1 0 +0.0 100 1 3512345.100 5612345.200     0.000 3 **FU0000");
  EXPECT_EQ(lines[4], "35561212 0 00456   1 0 +0.0 100 2 3512345.100 5612345.200     0.000 3 **FU0000");
  EXPECT_EQ(lines[5], "35561212 1 21212   0 0 +0.0 100 3 3512001.000 5612001.000     0.000 3 **FU0000");
  EXPECT_EQ(lines[6], "35561212 1 00007   0 0 +0.0 100 1 3512004.000 5612004.000     0.000 3 **FU0000");

  // The last argument puts position status 7 in the header. It appears right-aligned as "  7"
  // where the sample list shows 100. The height 88.5 is written as 88.500.
  const ExportText klh = AlkText(ListOf(3, {Point("12349", 3512346.0, 5612347.0, 88.5, 0.01, 0.05)}, 7));
  EXPECT_EQ(Lines(klh.text).back(), "35561212 1 12349   0 0 +0.0   7 3 3512346.000 5612347.000    88.500 3 **FU0000");
  // Heights only or another type: the header alone.
  EXPECT_EQ(AlkText(Read(kLists / "LOTA.H")).text, header);
  EXPECT_EQ(AlkText(ListOf(50, {Point("1001", 1, 2, 3, 0, 0)})).text, header);
}

TEST(CadastralExport, EdbsRecords) {
  // fixed is the 36 characters that follow the length field in every record.
  const std::string fixed = "0000FEIN000001  0000ULPUVALD00010001";
  const ExportText kl = EdbsText(Read(kLists / "LOTA.KL"));
  const auto lines = Lines(kl.text);
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0], "EDBS0 98" + fixed + "1234567820012300012000000001003512345100561234520012AB        ");
  // New points whose names begin and end with a digit; the fixed point and "100A" are left out,
  // and so are the names of no form the record knows (named in the report).
  EXPECT_EQ(kl.points, 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "EDBS0 98" + fixed + "000000001000120000000000000" "100351200100056120010003" "2B         ");
  EXPECT_EQ(kl.skipped.size(), 2u);

  // Each record is told as it is made, in file order, with how far the list has been read.
  std::vector<std::string> told;
  std::size_t last_done = 0, total = 0;
  const CoordinateList list = Read(kLists / "LOTA.KL");
  // The callback receives the count of points handled so far, the total point count, and the
  // record without its '\n', which is why told can equal the split lines. done must grow with each
  // record. It can end below all, because points after the last record produce no call.
  const ExportText again = EdbsText(list, [&](std::size_t done, std::size_t all, std::string_view record) {
    EXPECT_GT(done, last_done);
    last_done = done;
    total = all;
    told.emplace_back(record);
  });
  EXPECT_EQ(told, lines);
  EXPECT_EQ(total, list.points.size());
  EXPECT_LE(last_done, total);
  EXPECT_EQ(again.text, kl.text);

  struct Case {
    const char* what;
    int type;
    CoordinatePoint point;
    const char* parts;  // after the fixed text; nullptr: no record
  };
  // Each parts string is appended to fixed. In the level case, 2599 appears as 00025, so codes of
  // 1000 and more are divided by 100 with the remainder dropped.
  const Case cases[] = {
      {"height rounded, not cut", 1, Point("123456/7", 0, 0, 1.001, 0.005, 0.015),
       "000012341000560000000000000" "0010012" "2AB        "},
      {"mixed: position and height, FH taken", 3, Point("1234T56/7", 12345.678, 23456.789, 1.001, 0.005, 0.035, "FH"),
       "000012340000560000000000000" "100" "12345678" "23456789" "2" "0010012" "2B         "},
      {"code of 1000 and more divided by 100", 2, Point("12345678200123", 1, 2, 0, 0, 0.05, "NP", 2599),
       "123456782001230002500000000" "100" "01000" "02000" "3" "2B         "},
      {"mixed: fixed in position left out", 3, Point("1234/7", 1, 2, 3, 0, 0.01, "FL"), nullptr},
      {"position list: FH left out", 2, Point("1234/7", 1, 2, 3, 0, 0.01, "FH"), nullptr},
      {"begins with a letter", 1, Point("A1234/7", 1, 2, 3, 0, 0.01), nullptr},
      {"another list type", 4, Point("1234/7", 1, 2, 3, 0, 0.01), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ExportText out = EdbsText(ListOf(c.type, {c.point}));
    if (!c.parts) {
      EXPECT_EQ(out.text, "");
      continue;
    }
    const std::string content = fixed + c.parts;
    // Each record is "EDBS0", then the content length right-aligned in three characters, then the
    // content and '\n'. For a 98-character content the prefix is "EDBS0 98".
    EXPECT_EQ(out.text, "EDBS0" + PasStr(static_cast<long long>(content.size()), 3) + content + "\n");
  }
  // A name of no form the record knows is left out and named.
  const ExportText odd = EdbsText(ListOf(2, {Point("1234567", 1, 2, 0, 0, 0.01)}));
  EXPECT_EQ(odd.text, "");
  ASSERT_EQ(odd.skipped.size(), 1u);
  EXPECT_EQ(odd.skipped[0].rfind("1234567", 0), 0u);
}

TEST(CadastralExport, DefaultNamesBesideTheList) {
  ScratchDir dir;
  std::string error;
  for (const auto& [list, edb] : std::vector<std::pair<const char*, const char*>>{
           {"LOTA.KL", "LOTA.EDB"}, {"LOTA.H", "LOTA.EDB"}, {"LOTA.KLH", "LOTA.EDB"}, {"LOTA", "LOTA.EDB"}}) {
    // The EDBS name is LOTA.EDB beside the list, whatever the list's name, even when it has no
    // extension.
    EXPECT_EQ(DefaultExportPath(ExportKind::kEdbs, dir.Path() / list, "", error), dir.Path() / edb) << list;
  }
  EXPECT_EQ(DefaultExportPath(ExportKind::kAlk, dir.Path() / "X.KL", "", error), dir.Path() / "LOTA.ALK");
  // A Qzverm name needs an order number. Without AUFTRAG.DAT and without one given, the call fails
  // and fills error.
  EXPECT_FALSE(DefaultExportPath(ExportKind::kQzverm, dir.Path() / "LOTA.KL", "", error));
  EXPECT_FALSE(error.empty());
  // The first line's trailing blank is dropped, which gives 4711.QZV. An order number given
  // directly takes precedence over the file.
  dir.Write("AUFTRAG.DAT", {"4711 ", "Flur 3"});
  EXPECT_EQ(DefaultExportPath(ExportKind::kQzverm, dir.Path() / "LOTA.KL", "", error), dir.Path() / "4711.QZV");
  EXPECT_EQ(DefaultExportPath(ExportKind::kQzverm, dir.Path() / "LOTA.KL", "123", error), dir.Path() / "123.QZV");
  // A number that is a relative path such as "../x" is refused, so the output never leaves the
  // list's directory.
  EXPECT_FALSE(DefaultExportPath(ExportKind::kQzverm, dir.Path() / "LOTA.KL", "../x", error));
}

TEST(CadastralExport, FailedExportLeavesThePreviousFile) {
  ScratchDir dir;
  const fs::path previous = dir.Write("123.QZV", {"previous"});
  const std::string before = test::ReadBytes(previous);
  // The fifth point line has a field that is no number.
  std::vector<std::string> lines;
  {
    std::ifstream in(kLists / "LOTA.KLH", std::ios::binary);
    // substr drops the last byte of each line, the CR before '\n'. Write then adds CR LF again
    // without doubling it.
    for (std::string l; std::getline(in, l);) lines.push_back(l.substr(0, l.size() - 1));
  }
  // lines[7] is the eighth line of the file, which is why the message must mention "Zeile 8".
  lines[7].replace(lines[7].find("12347.000"), 9, "12347.0x0");
  const fs::path list = dir.Write("LOTA.KLH", lines);
  for (ExportKind kind : {ExportKind::kQzverm, ExportKind::kAlk, ExportKind::kEdbs}) {
    // The failed read must leave the earlier 123.QZV byte for byte, for every export kind.
    const ExportOutcome bad = ExportCoordinateList(kind, list, previous);
    EXPECT_FALSE(bad.written);
    EXPECT_NE(bad.message.find("Zeile 8"), std::string::npos) << bad.message;
    EXPECT_EQ(test::ReadBytes(previous), before);
    const ExportOutcome missing = ExportCoordinateList(kind, dir.Path() / "none.KL", previous);
    EXPECT_FALSE(missing.written);
    EXPECT_EQ(missing.message, "Keine Ergebnisdatei gefunden!");
    EXPECT_EQ(test::ReadBytes(previous), before);
  }
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(dir.Path())) entries.push_back(e.path().filename().string());
  // Only 123.QZV and LOTA.KLH may remain, so none of the failed attempts leaves a file behind.
  EXPECT_EQ(entries.size(), 2u);  // no temporary file left
}

TEST(CadastralExport, WritesWindowsLinesAndReports) {
  ScratchDir dir;
  const fs::path out = dir.Path() / "LOTA.ALK";
  const ExportOutcome alk = ExportCoordinateList(ExportKind::kAlk, kLists / "LOTA.KL", out);
  EXPECT_TRUE(alk.written);
  EXPECT_EQ(alk.message, "5 ALK Punkte geschrieben");
  EXPECT_EQ(test::ReadBytes(out).substr(0, 10), "NBZ     PA");
  // The written file ends its lines with CR LF, while AlkText builds its text with '\n' alone.
  EXPECT_NE(test::ReadBytes(out).find("Funktion\r\n===="), std::string::npos);
  // No point: the header alone, and no count reported.
  const ExportOutcome none = ExportCoordinateList(ExportKind::kAlk, kLists / "LOTA.H", out);
  EXPECT_TRUE(none.written);
  EXPECT_EQ(none.message, "");
  const ExportOutcome edbs = ExportCoordinateList(ExportKind::kEdbs, kLists / "LOTA.KLH", dir.Path() / "LOTA.EDB");
  EXPECT_TRUE(edbs.written);
  EXPECT_EQ(edbs.message, "EDBS Datei " + (dir.Path() / "LOTA.EDB").string() + " geschrieben");
}

// The postprocessor writes the list, this reader reads it: every point comes back with the
// coordinates of the point table, the additive constants counted once.
int RunIn(const fs::path& dir, const std::string& program, const std::vector<std::string>& args) {
  std::string cmd = "cd '" + dir.string() + "' && '" + program + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " </dev/null >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CoordinateList, ReadsWhatThePostprocessorWrites) {
  struct Case {
    const char* network;
    const char* list;
    int type;
  };
  // A network with distances and directions gives the type 2 position list LOTA.KL. The height
  // network gives the type 1 list LOTA.H.
  for (const Case& c : {Case{"Niemeier_DistanceDirection_fix", "LOTA.KL", 2}, Case{"Niemeier_Height_fix1", "LOTA.H", 1}}) {
    SCOPED_TRACE(c.network);
    ScratchDir dir;
    for (const auto& f : fs::directory_iterator(fs::path(LOTA_TEXTBOOK_DIR) / c.network)) {
      fs::copy_file(f.path(), dir.Path() / f.path().filename());
    }
    // Non-zero additive constants.
    std::vector<std::string> control;
    {
      std::ifstream in(dir.Path() / "LOTA.EIN", std::ios::binary);
      for (std::string l; std::getline(in, l);) {
        // The CR is stripped, so Write's CR LF does not double the line end of lines that are kept
        // unchanged.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        // Lines beginning with $YO or $XO are replaced, setting the constants to 3500000 and
        // 5600000 for the run.
        if (l.rfind("$YO", 0) == 0) l = "$YO 3500000";
        if (l.rfind("$XO", 0) == 0) l = "$XO 5600000";
        control.push_back(l);
      }
    }
    dir.Write("LOTA.EIN", control);
    // The three programs run in this order in the scratch directory, and each must exit 0 before
    // the next one starts.
    ASSERT_EQ(RunIn(dir.Path(), LOTAEIN_EXE, {"LOTA.EIN"}), 0);
    ASSERT_EQ(RunIn(dir.Path(), LOTAMAIN_EXE, {}), 0);
    ASSERT_EQ(RunIn(dir.Path(), LOTAAUS_EXE, {"LOTA.EIN"}), 0);

    const CoordinateList list = Read(dir.Path() / c.list);
    EXPECT_EQ(list.header.type, c.type);
    std::vector<tables::PointRow> rows;
    std::string error;
    ASSERT_TRUE(tables::ReadRows(dir.Path(), rows, error)) << error;
    ASSERT_FALSE(rows.empty());
    // The list and the point table must hold the same points in the same order, so they can be
    // compared row by row.
    ASSERT_EQ(list.points.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const CoordinatePoint& p = list.points[i];
      EXPECT_EQ(p.name, rows[i].PKT);
      EXPECT_EQ(p.level, rows[i].NIV);
      EXPECT_EQ(p.status, rows[i].ST);
      if (c.type == 1) {
        // The tolerance 6e-4 allows for the list's three decimals. mh is multiplied by 1000 to
        // match mH, within 0.6 of that unit.
        EXPECT_NEAR(p.h, rows[i].H, 6e-4);
        EXPECT_NEAR(p.mh * 1000.0, rows[i].mH, 0.6);
      } else {
        // y above 3500000 shows the constant is already in the list. Comparing it directly with
        // the table's Y shows the constant is counted only once.
        EXPECT_GT(p.y, 3500000.0);
        EXPECT_NEAR(p.y, rows[i].Y, 6e-4);
        EXPECT_NEAR(p.x, rows[i].X, 6e-4);
        EXPECT_NEAR(p.mp * 1000.0, rows[i].mL, 0.6);
      }
    }
  }
}

}  // namespace
}  // namespace lota::conv
