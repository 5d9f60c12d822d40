// lotaconv: the subcommand table, exit codes, and what each run leaves in the project.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conversions_test_support.h"
#include "lotaconv/commands.h"

namespace lota::conv {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScratchDir;

struct Result {
  int code;
  std::string out, err;
};

Result Lotaconv(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunLotaconv(args, out, err);
  return {code, out.str(), err.str()};
}

// The directory of the set-means fixtures, fixed by the build definition LOTA_SETMEANS_DATA.
const fs::path kData = LOTA_SETMEANS_DATA;

// Each argument list is malformed: no subcommand, an unknown one, satzmittel without files, -p
// without a value, an unknown flag, spannmass without files or with --all, and --version with an
// extra argument. Every one must give kExitUsage, print nothing on stdout, and start stderr with
// the usage text.
TEST(Lotaconv, UsageErrors) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"frobnicate"}, {"satzmittel"}, {"satzmittel", "-p"}, {"satzmittel", "-x", "a.RLF"},
           {"satzmittel", "-p", "dir"}, {"spannmass"}, {"spannmass", "--all", "a.SPA"},
           {"--version", "x"}}) {
    const Result r = Lotaconv(args);
    EXPECT_EQ(r.code, kExitUsage) << ::testing::PrintToString(args);
    // rfind with position 0 only matches at the start, so this checks that stderr begins with the
    // usage line.
    EXPECT_EQ(r.err.rfind("usage: lotaconv satzmittel", 0), 0u);
    EXPECT_EQ(r.out, "");
  }
}

// Each case fixes the input files and an optional VIRURUV.PAR, then expects an exit code and
// whether the listing and MESS.DAT appear.
TEST(Lotaconv, SetMeansExitCodesAndOutputs) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // relative to the data directory; "?" a missing file
    const char* par;                 // VIRURUV.PAR contents, nullptr: none
    int code;
    bool written;                    // Viruruv.LST and MESS.DAT written
  };
  for (const Case& t : {
           Case{"every station reduced", {"dialect_c.RLF"}, nullptr, kExitDone, true},
           Case{"a station failed a check", {"dialect_a.RLF"}, nullptr, kExitProblems, true},
           Case{"a file cannot be read", {"?", "dialect_c.RLF"}, nullptr, kExitProblems, true},
           Case{"limits from the project", {"dialect_c.RLF"},
                "45\n0\n0.003\n0.002\n0.003\n0.004\n0.01\n0.01\n0.02\n0.025\n0.03\n", kExitDone, true},
           Case{"limits that are no numbers", {"dialect_c.RLF"}, "45\n0\nx\n", kExitProblems, false},
       }) {
    SCOPED_TRACE(t.what);
    ScratchDir scratch;
    const fs::path project = scratch.Path();
    // The parameter text is split at newlines so ScratchDir::Write gets one entry per line.
    if (t.par != nullptr) {
      std::vector<std::string> lines;
      std::istringstream in(t.par);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      scratch.Write("VIRURUV.PAR", lines);
    }
    std::vector<std::string> args{"satzmittel", "-p", project.string()};
    // "?" becomes a path inside the scratch project that never exists. The run then reports a
    // problem but still writes its outputs from the readable file.
    for (const std::string& f : t.files) args.push_back(f == "?" ? (project / "gone.RLF").string() : (kData / f).string());
    const Result r = Lotaconv(args);
    EXPECT_EQ(r.code, t.code) << r.err;
    EXPECT_EQ(fs::exists(project / "Viruruv.LST"), t.written);
    EXPECT_EQ(fs::exists(project / "MESS.DAT"), t.written);
    if (t.written) {
      // Whenever outputs are written, the station summary goes to stdout.
      EXPECT_NE(r.out.find("Standpunkte"), std::string::npos);
    }
    // Any run that does not end with kExitDone must explain why on stderr.
    if (t.code != kExitDone) {
      EXPECT_NE(r.err, "");
    }
  }
}

// The second file has the field "4x", which is no number. The run stops with problems, but the
// MESS.DAT already there keeps its bytes, as written by Write with CR LF. The listing is still
// created.
TEST(Lotaconv, SetMeansKeepsMessDatWhenARunStops) {
  ScratchDir scratch;
  scratch.Write("MESS.DAT", {"CO mine"});
  const fs::path bad = scratch.Write("bad.RLF", {"                    0001  4x"});
  const Result r = Lotaconv({"satzmittel", "-p", scratch.Path().string(), (kData / "dialect_c.RLF").string(),
                        bad.string()});
  EXPECT_EQ(r.code, kExitProblems);
  EXPECT_NE(r.err.find("keine Zahl"), std::string::npos);
  EXPECT_EQ(ReadBytes(scratch.Path() / "MESS.DAT"), "CO mine\r\n");
  EXPECT_TRUE(fs::exists(scratch.Path() / "Viruruv.LST"));
  // A project directory that does not exist: nothing can be written.
  EXPECT_EQ(Lotaconv({"satzmittel", "-p", (scratch.Path() / "none").string(),
                 (kData / "dialect_c.RLF").string()}).code,
            kExitProblems);
}

// The spannmass run gets a file with a fifth field, a file that does not exist, and a valid file.
// Only the valid file is converted; the counts on stdout are 1 converted and 2 unchanged.
TEST(Lotaconv, TapeMeasuresEachFileOnItsOwn) {
  ScratchDir scratch;
  const fs::path good = scratch.Write("A.SPA", {"1 1001 1002 12345"});
  const fs::path bad = scratch.Write("B.SPA", {"1 1001 1002 12345 9"});
  const std::string bad_before = ReadBytes(bad);
  Result r = Lotaconv({"spannmass", bad.string(), (scratch.Path() / "C.SPA").string(), good.string()});
  EXPECT_EQ(r.code, kExitProblems);
  // The input 12345 is rewritten as an SK line with the length 12.345.
  EXPECT_EQ(ReadBytes(good), "SK       1001      1002    12.345\r\n");
  EXPECT_EQ(ReadBytes(bad), bad_before);
  EXPECT_EQ(r.out, "1 Dateien umgesetzt, 2 unverändert\n");
  // A second run on a converted file is refused with kExitProblems, so converting twice is
  // detected.
  r = Lotaconv({"spannmass", good.string()});
  EXPECT_EQ(r.code, kExitProblems);
  EXPECT_NE(r.err.find("Datei wurde bereits umgesetzt!"), std::string::npos);
  // A trailing empty line does not make the file invalid.
  const fs::path other = scratch.Write("D.SPA", {"1 5 6 1000", ""});
  EXPECT_EQ(Lotaconv({"spannmass", other.string()}).code, kExitDone);
}

// These tests run the built executable through the shell, with stdout and stderr sent to files. A
// status that is not a normal exit counts as -1.
TEST(Lotaconv, ProgramHelpAndVersion) {
  const std::string exe = LOTACONV_EXE;
  ScratchDir scratch;
  const fs::path out = scratch.Path() / "out", err = scratch.Path() / "err";
  const auto run = [&](const std::string& args) {
    const int status = std::system((exe + " " + args + " >" + out.string() + " 2>" + err.string()).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("--version"), 0);
  EXPECT_EQ(ReadBytes(out), std::string("lotaconv ") + LOTA_VERSION_TEXT + "\n");
  EXPECT_EQ(run("--help"), 0);
  EXPECT_NE(ReadBytes(out).find("lotaconv spannmass FILE..."), std::string::npos);
  EXPECT_EQ(run("nothing"), 2);
  EXPECT_EQ(ReadBytes(out), "");
  EXPECT_EQ(ReadBytes(err).rfind("usage:", 0), 0u);
}

TEST(Lotaconv, ExchangeFilesFromCoordinateLists) {
  const fs::path lists = LOTA_COORDINATE_LISTS;
  ScratchDir scratch;
  for (const char* name : {"LOTA.KL", "LOTA.KLH", "LOTA.H"}) fs::copy_file(lists / name, scratch.Path() / name);
  const std::string kl = (scratch.Path() / "LOTA.KL").string();
  const std::string klh = (scratch.Path() / "LOTA.KLH").string();

  // Malformed lists: qzv without a list, alk with two lists, -o without a value, --project-number
  // given to alk, --project-number without a value, and the unknown flag -x.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"qzv"}, {"alk", kl, klh}, {"edbs", kl, "-o"}, {"alk", kl, "--project-number", "7"},
           {"qzv", kl, "--project-number"}, {"edbs", "-x", kl}}) {
    const Result r = Lotaconv(args);
    EXPECT_EQ(r.code, kExitUsage) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
  }

  // Beside the list under the default names.
  Result r = Lotaconv({"alk", kl});
  EXPECT_EQ(r.code, kExitDone) << r.err;
  EXPECT_EQ(r.out, "5 ALK Punkte geschrieben\n");
  EXPECT_TRUE(fs::exists(scratch.Path() / "LOTA.ALK"));
  r = Lotaconv({"edbs", klh});
  EXPECT_EQ(r.code, kExitDone) << r.err;
  EXPECT_EQ(r.out, "EDBS Datei " + (scratch.Path() / "LOTA.EDB").string() + " geschrieben\n");
  r = Lotaconv({"qzv", klh});
  // qzv needs a project number. With neither the option nor AUFTRAG.DAT it fails, and the message
  // names AUFTRAG.DAT. Once AUFTRAG.DAT holds 123, the output is 123.QZV.
  EXPECT_EQ(r.code, kExitProblems);  // no project number anywhere
  EXPECT_NE(r.err.find("AUFTRAG.DAT"), std::string::npos);
  scratch.Write("AUFTRAG.DAT", {"123", "Flur 3"});
  r = Lotaconv({"qzv", klh});
  EXPECT_EQ(r.code, kExitDone) << r.err;
  const std::string qzv = ReadBytes(scratch.Path() / "123.QZV");
  EXPECT_EQ(qzv.substr(0, qzv.find('\n') + 1), " 12345.678  23456.789  123.456           12345 1 2 E 1\r\n");
  // Project number 9 with an explicit output path gives the same bytes as 123.QZV, so for this
  // list the number only chooses the default file name.
  r = Lotaconv({"qzv", klh, "--project-number", "9", "-o", (scratch.Path() / "x.QZV").string()});
  EXPECT_EQ(r.code, kExitDone) << r.err;
  EXPECT_EQ(ReadBytes(scratch.Path() / "x.QZV"), qzv);

  // Nothing written, the previous file kept: a list that cannot be opened, a line that is no number.
  r = Lotaconv({"qzv", (scratch.Path() / "NONE.KL").string()});
  EXPECT_EQ(r.code, kExitProblems);
  EXPECT_NE(r.err.find("Keine Ergebnisdatei gefunden!"), std::string::npos);
  EXPECT_EQ(ReadBytes(scratch.Path() / "123.QZV"), qzv);
  std::string broken = ReadBytes(scratch.Path() / "LOTA.KLH");
  broken.replace(broken.find("12346.000"), 9, "12346,000");
  std::ofstream(scratch.Path() / "LOTA.KLH", std::ios::binary | std::ios::trunc) << broken;
  r = Lotaconv({"qzv", klh});
  EXPECT_EQ(r.code, kExitProblems);
  EXPECT_NE(r.err.find("Zeile 7"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(scratch.Path() / "123.QZV"), qzv);
}

}  // namespace
}  // namespace lota::conv
