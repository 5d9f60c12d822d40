// Tape measures, BEB files and the Trimble converter's arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversions/measurement_files.h"
#include "conversions_test_support.h"

namespace lota::conv {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScratchDir;

// A record takes four numbers separated by blanks or tabs. The first number is not written. The
// two names are right-aligned in ten characters, and a 12-digit name overflows the field. The last
// number is divided by 1000 and printed with three decimals, so 12345 becomes 12.345 and 500
// becomes 0.500. A fraction in a name, as in 1001.46, is dropped.
TEST(TapeMeasures, CheckDistanceRecords) {
  struct Case {
    const char* line;
    const char* record;  // nullptr: refused
  };
  for (const Case& t : {
           Case{"1 1001 1002 12345", "SK       1001      1002    12.345"},
           Case{"  7\t1001.46  2002.04 500  ", "SK       1001      2002     0.500"},
           Case{"1 123456789012 5 1000", "SK 123456789012         5     1.000"},
           Case{"1 5 123456789012 1000", "SK          5 123456789012     1.000"},
           Case{"1 1001 1002 12345 7", nullptr},  // five numbers: a recorder line
           Case{"1 1001 12345", nullptr},
           Case{"1 1001 x 12345", nullptr},
       }) {
    const auto record = CheckDistanceRecord(t.line);
    if (t.record == nullptr) {
      EXPECT_FALSE(record.has_value()) << t.line;
    } else {
      // value_or turns an unexpected refusal into "<refused>" in the failure message instead of
      // throwing.
      EXPECT_EQ(record.value_or("<refused>"), t.record) << t.line;
    }
  }
}

TEST(TapeMeasures, ConvertedInPlaceOnceAndOnlyWhole) {
  ScratchDir scratch;
  fs::create_directory(scratch.Path() / "elsewhere");
  // The trailing empty line yields no record. The file is rewritten in place with CR LF endings.
  const fs::path file = scratch.Write("elsewhere/T.SPA", {"1 1001 1002 12345", "2 1002 1003 800", ""});
  TapeMeasureOutcome out = ConvertTapeMeasureFile(file);
  ASSERT_EQ(out.result, TapeMeasureResult::kConverted) << out.message;
  EXPECT_EQ(ReadBytes(file),
            "SK       1001      1002    12.345\r\nSK       1002      1003     0.800\r\n");

  // A second conversion leaves it byte for byte.
  const std::string converted = ReadBytes(file);
  out = ConvertTapeMeasureFile(file);
  EXPECT_EQ(out.result, TapeMeasureResult::kAlreadyConverted);
  // The "\n\r" order is part of the expected message and is compared as given.
  EXPECT_EQ(out.message, file.string() + "\n\rDatei wurde bereits umgesetzt!");
  EXPECT_EQ(ReadBytes(file), converted);

  // A recorder file offered by the same filter: its first line has five numbers.
  const fs::path recording = scratch.Write("elsewhere/R.RLF", {"1 2 3 4", "1 2 3 4 5", "1 2 3 4"});
  const std::string before = ReadBytes(recording);
  out = ConvertTapeMeasureFile(recording);
  EXPECT_EQ(out.result, TapeMeasureResult::kBadLine);
  EXPECT_EQ(out.line, 2);
  EXPECT_EQ(ReadBytes(recording), before);

  out = ConvertTapeMeasureFile(scratch.Path() / "missing.SPA");
  EXPECT_EQ(out.result, TapeMeasureResult::kUnreadable);

  // Only the files themselves are left in the directory.
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(scratch.Path() / "elsewhere")) ++files;
  // Only T.SPA and R.RLF may be present, so no conversion leaves a temporary or backup file.
  EXPECT_EQ(files, 2);
}

TEST(BebFiles, ReferencesReplaceTheirKindOnly) {
  const std::vector<std::string> lines = {"AU x", "RF /a.GPS", "CC y", "RF /b.GPS", "SP 1"};
  // Lines of the given kind are removed and the new references are appended at the end. References
  // of the point kind do not remove the RF lines, and are appended as WF.
  EXPECT_EQ(WithFileReferences(lines, kGpsVectorRecord, {"/c.GPS", "/d.GPS"}),
            (std::vector<std::string>{"AU x", "CC y", "SP 1", "RF /c.GPS", "RF /d.GPS"}));
  EXPECT_EQ(WithFileReferences(lines, kGpsPointRecord, {"/p.KAR"}),
            (std::vector<std::string>{"AU x", "RF /a.GPS", "CC y", "RF /b.GPS", "SP 1", "WF /p.KAR"}));

  ScratchDir scratch;
  // The byte \xe4 must come back unchanged after the rewrite, so lines are kept byte for byte.
  const fs::path beb = scratch.Write("N.BEB", {"AU x", "RF /a.GPS", "CC \xe4"});
  std::string error;
  ASSERT_TRUE(ReplaceFileReferences(beb, kGpsVectorRecord, {"/c.GPS"}, error)) << error;
  EXPECT_EQ(ReadBytes(beb), "AU x\r\nCC \xe4\r\nRF /c.GPS\r\n");
  EXPECT_EQ(ReferencesWrittenText(kGpsVectorRecord, beb),
            "Ausgewählte GPS-Datei in " + beb.string() + " vermerkt.");
  EXPECT_EQ(ReferencesWrittenText(kGpsPointRecord, beb),
            "Ausgewählte GPS-Punktdatei in " + beb.string() + " vermerkt.");

  // A name with a line break would add a record of its own: refused, the file stays.
  const std::string before = ReadBytes(beb);
  // A name holding '\n' is refused, and the file keeps its bytes. A file that does not exist also
  // gives false.
  EXPECT_FALSE(ReplaceFileReferences(beb, kGpsVectorRecord, {"/x.GPS\nSP 9"}, error));
  EXPECT_EQ(ReadBytes(beb), before);
  EXPECT_FALSE(ReplaceFileReferences(scratch.Path() / "none.BEB", kGpsVectorRecord, {"/c.GPS"}, error));
}

TEST(BebFiles, NewFileHeader) {
  // The .BEB suffix is added only when it is missing.
  EXPECT_EQ(WithBebSuffix("/p/NEU"), fs::path("/p/NEU.BEB"));
  EXPECT_EQ(WithBebSuffix("/p/NETZ1.BEB"), fs::path("/p/NETZ1.BEB"));
  const std::vector<std::string> lines = NewBebLines("/p/NETZ1.BEB");
  // The template has 73 lines. The AF line gets the path without its suffix and the AU line gets
  // the bare name.
  ASSERT_EQ(lines.size(), 73u);
  EXPECT_EQ(lines[0], "CC    Bedeutung der Satzkennungen.");
  EXPECT_EQ(lines[27], "CC RT Rotationsparameter Rx(\")  Ry(\")  Rz(\") dM(ppm)");
  EXPECT_EQ(lines[55], "");
  EXPECT_EQ(lines[56], "AF /p/NETZ1");
  EXPECT_EQ(lines[57], "AU NETZ1");
  EXPECT_EQ(lines.back().substr(0, 28), "CC ZIELPUNKT       NIV RICHT");

  ScratchDir scratch;
  const fs::path beb = scratch.Path() / "NETZ1.BEB";
  std::string error;
  ASSERT_TRUE(CreateBebFile(beb, error)) << error;
  const std::string bytes = ReadBytes(beb);
  EXPECT_NE(bytes.find("CC RD Richtung, Schr\xe4gdistanz\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("AU NETZ1\r\n"), std::string::npos);
  // An existing file is left alone.
  scratch.Write("NETZ1.BEB", {"mine"});
  // A file that already exists counts as success and is not touched. A name holding CR is refused.
  ASSERT_TRUE(CreateBebFile(beb, error));
  EXPECT_EQ(ReadBytes(beb), "mine\r\n");
  EXPECT_FALSE(CreateBebFile(scratch.Path() / "A\rB.BEB", error));
}

TEST(Trimble, ArgumentVector) {
  TrimbleOptions options;
  options.path = "/data/ssf";
  // With the defaults, the mask is "*" and the mode is "O". all_solutions switches the mode to
  // "A". A slash is added to the path only when missing. A path with a blank stays one argument,
  // and an empty path stays empty.
  EXPECT_EQ(TrimbleArguments(options),
            (std::vector<std::string>{"/data/ssf/", "*", "O", "GPS.DAT", "GPS.KAR", "GPS.NUM"}));
  options.path = "/data/my ssf/";
  options.all_solutions = true;
  options.mask = "*.SSF";
  EXPECT_EQ(TrimbleArguments(options),
            (std::vector<std::string>{"/data/my ssf/", "*.SSF", "A", "GPS.DAT", "GPS.KAR", "GPS.NUM"}));
  EXPECT_EQ(WithTrailingSlash(""), "");
}

}  // namespace
}  // namespace lota::conv
