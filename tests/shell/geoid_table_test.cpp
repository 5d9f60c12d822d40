// The geoid transformation table without widgets: where GEOIDTRF.DAT comes from, its line layout
// and encoding, the comma rule and the other rules for a value entered, and the all-or-nothing
// conversion of a record that is taken over.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "shell/geoid_table.h"
#include "shell_test_support.h"

namespace lota::shell {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::Bytes;
using testing::Write;

// Tests the geoid transformation table without any widget: finding or seeding GEOIDTRF.DAT,
// preparing and checking a typed value, formatting and parsing one quoted, comma-separated line,
// reading and writing the whole file, and turning a record into a transformation. Complete() gives
// one record with all seven numbers and a file name filled. The round-trip, file and take-over
// tests start from it and change one field at a time. Each table-driven test keeps its cases in a
// local array and wraps each pass in SCOPED_TRACE, so a failure names its case.
GeoidRecord Complete() {
  return {"DHDN Rauenberg", "582", "105", "414", "3.08", "-0.35", "-1.04", "8.3", "/g/x.BIN", ""};
}

TEST(GeoidTableFile, LivesInTheDataDirectorySeededOnceFromTheProgramDirectory) {
  const std::string shipped = "\"Bessel\",\"582\",\"105\",\"414\",\"3.08\",\"-0.35\",\"-1.04\",\"8.3\",\"\",\"\"\r\n";
  const std::string own = "\"Eigene\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"\",\"\"\r\n";
  struct Case {
    const char* what;
    const char* in_data;     // name of a file already in the data directory, or null
    bool in_program;         // whether the program directory ships a copy
    const char* found_name;  // the file given back
    std::string bytes;       // what it holds afterwards
  };
  // The third case expects the lookup to find a file whatever its letter case and to give back
  // that name, with no shipped copy written next to it or over it.
  const Case cases[] = {
      {"nothing anywhere: created empty", nullptr, false, "GEOIDTRF.DAT", ""},
      {"shipped copy: seeded", nullptr, true, "GEOIDTRF.DAT", shipped},
      {"own file in another case: kept", "geoidtrf.dat", true, "geoidtrf.dat", own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    const fs::path program = root.path() / "bin";
    // In the first two cases nothing creates this directory beforehand, so GeoidTableFile has to
    // create it before it can seed or create the file there.
    const fs::path data = root.path() / "share" / "lotawin";  // missing: created
    fs::create_directories(program);
    if (c.in_program) Write(program / "GEOIDTRF.DAT", shipped);
    if (c.in_data != nullptr) {
      fs::create_directories(data);
      Write(data / c.in_data, own);
    }
    std::string error;
    const fs::path file = GeoidTableFile(data, program, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(file, data / c.found_name);
    EXPECT_EQ(Bytes(file), c.bytes);
    // Seeding copies and never moves: the program directory's file keeps its bytes in every case
    // that has one.
    if (c.in_program) {
      EXPECT_EQ(Bytes(program / "GEOIDTRF.DAT"), shipped);
    }
  }
  // An empty data directory gives an empty path together with a message rather than a file.
  std::string error;
  EXPECT_EQ(GeoidTableFile({}, "/nonexistent", error), fs::path());
  EXPECT_NE(error, "");
}

TEST(GeoidTableValue, CommaRuleAndControlCharacters) {
  struct Case {
    int field;
    std::string typed, stored;
  };
  // In the number fields the first comma becomes a decimal point and later commas stay. In the
  // name field every comma becomes a period. The file and remark fields keep commas and quotes.
  // Each control character becomes one space, so "\r\n" gives two spaces and U+0085, two bytes in
  // UTF-8, gives one.
  const Case cases[] = {
      {kGeoidRX, "0,41", "0.41"},
      {kGeoidRX, "1,2,3", "1.2,3"},  // only the first comma
      {kGeoidDX, "-584,8032", "-584.8032"},
      {kGeoidDM, "8,3", "8.3"},
      {kGeoidBezeichnung, "Bessel, Rauenberg", "Bessel. Rauenberg"},
      {kGeoidDatei, "/geoid/a,b.BIN", "/geoid/a,b.BIN"},
      {kGeoidBemerkung, "a, \"b\"", "a, \"b\""},
      // Pasted line breaks and tabs never reach the file.
      {kGeoidBezeichnung, "Netz\r\nNord", "Netz  Nord"},
      {kGeoidBemerkung, "x\ty\x7f", "x y "},
      {kGeoidBemerkung, "a\u0085b", "a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(PrepareGeoidValue(c.field, c.typed), c.stored);
  }
}

TEST(GeoidTableValue, RefusesWhatTheFieldCannotHold) {
  struct Case {
    int field;
    std::string text;
    const char* refusal;  // text the message contains, or null when the value is fine
  };
  // Forty 'ä' are 80 bytes in UTF-8 but 40 characters, which is exactly the limit of the name
  // field.
  const std::string a40 = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "ä";  // characters are counted, not bytes
    return s;
  }();
  // The limits are 40 for the name, 16 for rZ and 128 for the file, counting the leading slash:
  // "/" plus 127 is accepted and "/" plus 128 is refused. € and Œ exist in code page 1252, but Ł
  // and ó do not.
  const Case cases[] = {
      {kGeoidBezeichnung, a40, nullptr},
      {kGeoidBezeichnung, a40 + "x", "Bezeichnung ist länger als 40 Zeichen"},
      {kGeoidRZ, std::string(16, '1'), nullptr},
      {kGeoidRZ, std::string(17, '1'), "rZ ist länger als 16 Zeichen"},
      {kGeoidDatei, "/" + std::string(127, 'g'), nullptr},
      {kGeoidDatei, "/" + std::string(128, 'g'), "Datei ist länger als 128 Zeichen"},
      {kGeoidDatei, "/g/x\n.BIN", "Datei enthält Steuerzeichen"},
      {kGeoidBemerkung, "Preis 5 €, Œuvre", nullptr},
      {kGeoidBemerkung, "Łódź", "Bemerkung enthält Zeichen, die Windows-1252 nicht darstellen kann"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string why = CheckGeoidField(c.field, c.text);
    if (c.refusal == nullptr) {
      EXPECT_EQ(why, "");
    } else {
      // The check uses find rather than equality, so the message may carry more text around the
      // expected part.
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
  }
}

TEST(GeoidTableLine, EveryValueSurvivesTheRoundTrip) {
  // Every field is quoted, and each quote inside a value is doubled: the single-quote remark
  // becomes four quotes.
  EXPECT_EQ(FormatGeoidLine({"a, \"b\"", "1", "", "", "", "", "", "", "/g/x.BIN", "\""}),
            R"("a, ""b""","1","","","","","","","/g/x.BIN","""")");
  // The empty record, the padded " 1 " and the "2,5" must come back unchanged, so formatting and
  // parsing leave spaces and commas alone and do not apply the comma rule.
  const GeoidRecord records[] = {
      Complete(),
      {},
      {"a, \"b\"", " 1 ", "2,5", "\"", "\"\"", ",", "", "x", "/g/a \"b\",c.BIN", "a, \"b\""},
      {"Rauenberg", "", "", "", "", "", "", "", "", "Stand: 2004, \"neu\""},
  };
  for (const GeoidRecord& record : records) {
    const std::string line = FormatGeoidLine(record);
    SCOPED_TRACE(line);
    GeoidRecord back;
    std::string error;
    // ASSERT stops the pass here, so a failed parse is not followed by a comparison against a
    // half-filled record.
    ASSERT_TRUE(ParseGeoidLine(line, back, error)) << error;
    EXPECT_EQ(back, record);
  }
}

TEST(GeoidTableLine, ReadsPlainDelimitedLinesAndRefusesDamagedOnes) {
  struct Good {
    std::string line;
    GeoidRecord record;
  };
  // Unquoted fields are read as plain comma-separated text. Two fields compare equal to a record
  // built from those two values. A tab inside quotes comes back as a space, so parsing applies the
  // control-character rule.
  const Good good[] = {
      {"DHDN,582,105,414,3.08,-0.35,-1.04,8.3,/g/x.BIN,", {"DHDN", "582", "105", "414", "3.08", "-0.35", "-1.04", "8.3", "/g/x.BIN", ""}},
      {R"("DHDN","582")", {"DHDN", "582"}},
      {"\"Netz\tNord\"", {"Netz Nord"}},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.line);
    GeoidRecord record;
    std::string error;
    EXPECT_TRUE(ParseGeoidLine(g.line, record, error)) << error;
    EXPECT_EQ(record, g.record);
  }
  // Parsing also runs the field checks: too many fields, a name over 40 characters and a control
  // character in the file field are refused just like broken quoting.
  const std::pair<std::string, const char*> bad[] = {
      {R"("DHDN,582)", "Anführungszeichen nicht geschlossen"},
      {R"("DHDN"x,"582")", "Text nach dem schließenden Anführungszeichen"},
      {"a,b,c,d,e,f,g,h,i,j,k", "mehr als 10 Felder"},
      {"\"" + std::string(41, 'x') + "\"", "länger als 40 Zeichen"},
      {R"("a","1","2","3","4","5","6","7","/g/x)" "\x01" R"(.BIN")", "Datei enthält Steuerzeichen"},
  };
  for (const auto& [line, reason] : bad) {
    SCOPED_TRACE(line);
    GeoidRecord record;
    std::string error;
    EXPECT_FALSE(ParseGeoidLine(line, record, error));
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
}

// The file is written in code page 1252 with CRLF after each line: the remark's 'ä' becomes the
// single byte 0xE4, and its quotes are doubled.
TEST(GeoidTableFileContents, WindowsCodePageWithCrLfWrittenWholeOrNotAtAll) {
  TempDir dir;
  const fs::path file = dir.path() / "GEOIDTRF.DAT";
  std::vector<GeoidRecord> records = {Complete(), {"Krassowsky, Pulkowo", "", "", "", "", "", "", "", "", "a, \"b\" ä"}};
  std::string error;
  ASSERT_TRUE(WriteGeoidTable(file, records, error)) << error;
  EXPECT_EQ(Bytes(file),
            "\"DHDN Rauenberg\",\"582\",\"105\",\"414\",\"3.08\",\"-0.35\",\"-1.04\",\"8.3\",\"/g/x.BIN\",\"\"\r\n"
            "\"Krassowsky, Pulkowo\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"a, \"\"b\"\" \xe4\"\r\n");
  std::vector<GeoidRecord> back;
  ASSERT_TRUE(ReadGeoidTable(file, back, error)) << error;
  EXPECT_EQ(back, records);
  EXPECT_EQ(fs::directory_iterator(dir.path())->path(), file);  // no temporary left behind

  // A value the field cannot hold leaves the file as it was.
  const std::string before = Bytes(file);
  // A 41-character remark fails the field check, so the whole write is refused.
  records[1][kGeoidBemerkung] = std::string(41, 'x');
  EXPECT_FALSE(WriteGeoidTable(file, records, error));
  EXPECT_NE(error.find("Bemerkung"), std::string::npos) << error;
  // The check happens before anything is written, so the earlier contents survive byte for byte.
  EXPECT_EQ(Bytes(file), before);

  error.clear();
  // The directory "gone" does not exist, so opening the file for writing fails and the message
  // says so.
  EXPECT_FALSE(WriteGeoidTable(dir.path() / "gone" / "GEOIDTRF.DAT", {Complete()}, error));
  EXPECT_NE(error.find("nicht schreiben"), std::string::npos) << error;
}

TEST(GeoidTableFileContents, ReadingStopsAtADamagedLineNamingIt) {
  TempDir dir;
  const fs::path file = dir.path() / "GEOIDTRF.DAT";
  Write(file, "\"A\",\"1\"\r\n\r\n\"B\",\"2\"\n\"C,\"3\"\r\n\"D\"\r\n");
  std::vector<GeoidRecord> records;
  std::string error;
  EXPECT_FALSE(ReadGeoidTable(file, records, error));
  // The line number counts the empty second line too, which is why the damaged line is 4 and not
  // 3.
  EXPECT_NE(error.find("GEOIDTRF.DAT, Zeile 4: "), std::string::npos) << error;
  ASSERT_EQ(records.size(), 2u);  // the empty line is passed over
  EXPECT_EQ(records[1][kGeoidBezeichnung], "B");

  // A missing file is a read failure with its own message, not an empty table.
  EXPECT_FALSE(ReadGeoidTable(dir.path() / "missing.DAT", records, error));
  EXPECT_NE(error.find("nicht lesen"), std::string::npos) << error;
}

TEST(GeoidTableTake, AllSevenNumbersOrNothing) {
  std::string error;
  const std::optional<GeoidTransformation> taken = TakeGeoidTransformation(Complete(), error);
  ASSERT_TRUE(taken) << error;
  EXPECT_EQ(taken->dx, 582);
  EXPECT_EQ(taken->dy, 105);
  EXPECT_EQ(taken->dz, 414);
  // The exact comparison expects the text "3.08" to convert to the same nearest double as the
  // literal 3.08.
  EXPECT_EQ(taken->rx, 3.08);
  EXPECT_EQ(taken->ry, -0.35);
  EXPECT_EQ(taken->rz, -1.04);
  EXPECT_EQ(taken->dm, 8.3);
  EXPECT_EQ(taken->file, "/g/x.BIN");

  // Each of the seven columns on its own: what converts, and what stops the whole record.
  const std::pair<std::string, std::optional<double>> values[] = {
      {" 3.08 ", 3.08}, {"+1", 1.0}, {"-.5", -0.5}, {"1E-3", 0.001}, {"-10.00885E-6", -10.00885e-6},
      {"", std::nullopt}, {"  ", std::nullopt}, {"abc", std::nullopt}, {"1.2.3", std::nullopt},
      {"1,5", std::nullopt}, {"1.2,3", std::nullopt}, {"+-1", std::nullopt}, {"nan", std::nullopt},
      {"inf", std::nullopt}, {"1e999", std::nullopt}, {"0x10", std::nullopt}, {"5 m", std::nullopt},
  };
  // got[0] is a filler, so got[field] picks the matching member only when kGeoidDX is 1 and the
  // seven number indices run in a row up to kGeoidDM. For example, kGeoidRX as 4 picks result->rx.
  for (int field = kGeoidDX; field <= kGeoidDM; ++field) {
    for (const auto& [text, expected] : values) {
      SCOPED_TRACE(std::string(GeoidFields()[field].name) + " = '" + text + "'");
      GeoidRecord record = Complete();
      record[field] = text;
      error.clear();
      const std::optional<GeoidTransformation> result = TakeGeoidTransformation(record, error);
      ASSERT_EQ(result.has_value(), expected.has_value()) << error;
      if (expected) {
        const double got[] = {0, result->dx, result->dy, result->dz, result->rx, result->ry, result->rz, result->dm};
        EXPECT_EQ(got[field], *expected);
      } else {
        // The message is the column title, the text in single quotes and a fixed sentence. A comma
        // is refused here because the comma rule belongs to typing, not to this conversion.
        EXPECT_EQ(error, std::string(GeoidFields()[field].title) + ": '" + text +
                             "' ist kein gültiger Gleitkommawert.");
      }
    }
  }

  // The first column that fails is named.
  GeoidRecord record = Complete();
  // Both rZ and dM are broken, and only rZ, the earlier column, is reported; its title is rZ(").
  record[kGeoidRZ] = "";
  record[kGeoidDM] = "x";
  EXPECT_FALSE(TakeGeoidTransformation(record, error));
  EXPECT_EQ(error, "rZ(\"): '' ist kein gültiger Gleitkommawert.");

  // The file name field of the adjustment parameters holds 80 characters: longer is refused,
  // never cut.
  record = Complete();
  // "/" plus 79 is 80 characters and is taken over; one more 'g' makes 81 and refuses the whole
  // record, even though the table itself allows 128.
  record[kGeoidDatei] = "/" + std::string(79, 'g');
  EXPECT_TRUE(TakeGeoidTransformation(record, error));
  record[kGeoidDatei] += "g";
  EXPECT_FALSE(TakeGeoidTransformation(record, error));
  EXPECT_NE(error.find("80 Zeichen"), std::string::npos) << error;
}

}  // namespace
}  // namespace lota::shell
