// The batch mode in-process: its command line, its defaults (types, class and title, the output
// directory), and the protocol on standard output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "lotapost/batch.h"
#include "scratch.h"

namespace lota::lotapost {
namespace {

using testing::ReadAll;
using testing::Scratch;
using testing::WriteCrLf;
namespace fs = std::filesystem;

const fs::path kData = LOTAPOST_DATA_DIR;

struct Result {
  int code = -1;
  std::string out, err;
};

// Runs the batch mode with the settings kept in `config` and no seed beside the program.
class Batch : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
    ::setenv("LOTA_PROGRAM_DIR", (scratch_ / "bin").c_str(), 1);
    fs::create_directories(project_);
    fs::copy_file(kData / "ANSCHL.KL", project_ / "ANSCHL.KL");
    fs::copy_file(kData / "PLAN.RPL", project_ / "PLAN.RPL");
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("LOTA_PROGRAM_DIR");
  }
  Result Run(std::vector<std::string> args) {
    args.insert(args.begin(), "--batch");
    std::ostringstream out, err;
    Result r;
    r.code = RunBatch(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
  }
  Scratch scratch_;
  fs::path project_ = scratch_ / "flur 3";
  std::string control_ = (project_ / "ANSCHL.KL").string();
  std::string plan_ = (project_ / "PLAN.RPL").string();
};

TEST_F(Batch, BadCommandLinesEndWithTwo) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {control_},
      {control_, plan_, "third"},
      {control_, plan_, "--output-type", "2"},
      {control_, plan_, "--class", "3"},
      {"--input-type", "4", control_, plan_},
      {control_, plan_, "--colour", "red"},
      {control_, plan_, "-o"},
  };
  for (const auto& args : bad) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Result r = Run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Aufruf: lotapost --batch"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(project_ / "LOTAPOST.KL"));
}

// Without options: the type from the name, LOTAPOST.KL, class 1 and no title without a settings
// file, everything beside the plan. A limit exceeded by a computed line is no failure.
TEST_F(Batch, DefaultsWithoutSettings) {
  const Result r = Run({control_, plan_});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("LOTAPost Ver. "), 0u) << r.out;
  EXPECT_NE(r.out.find("D(LGS 1)    0.053\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("dS     0.040 ** Fehler\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n    6 Punkte berechnet\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Fertig 6 Datensätze geschrieben"), std::string::npos) << r.err;
  for (const char* name : {"LOTAPOST.KL", "LotaPost.LST", "MLTABLE.DB", "STRKTRTable.DB"})
    EXPECT_TRUE(fs::exists(project_ / name)) << name;
  EXPECT_EQ(ReadAll(project_ / "LOTAPOST.KL").find("2    6 0 0  100 100 1 9 0 0\r\n Berechnet: "), 0u);
}

// Class and title from the settings file; options override them; -o and the output types.
TEST_F(Batch, SettingsOptionsAndOutputDirectory) {
  fs::create_directories(scratch_ / "config" / "lotawin");
  WriteCrLf(scratch_ / "config" / "lotawin" / "LOTAPOST.PAR", "[MAIN]\nLGS=2\nPROJBEZ=Flur 3, Gemarkung X\n");
  Result r = Run({control_, plan_, "--output-type", "3"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\nFlur 3, Gemarkung X\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("D(LGS 2)    0.160\n"), std::string::npos) << r.out;
  EXPECT_EQ(ReadAll(project_ / "LOTAPOST.ASC"), ReadAll(kData / "LOTAPOST.ASC.expected"));

  const fs::path out = scratch_ / "aus";
  fs::create_directories(out);
  r = Run({"--input-type", "1", control_, plan_, "--class", "1", "--title", "Neu", "-o", out.string(),
           "--output-type", "0"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\nNeu\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("D(LGS 1)"), std::string::npos) << r.out;
  for (const char* name : {"PostKooTABLE.DB", "LotaPost.LST", "MLTABLE.DB", "STRKTRTable.DB"})
    EXPECT_TRUE(fs::exists(out / name)) << name;
  EXPECT_FALSE(fs::exists(project_ / "PostKooTABLE.DB"));

  // A directory that does not exist: nothing written, exit 1.
  r = Run({control_, plan_, "-o", (scratch_ / "fehlt").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(fs::exists(scratch_ / "fehlt"));
}

TEST_F(Batch, UnreadableInputsAndFailedLinesEndWithOne) {
  Result r = Run({(project_ / "FEHLT.KL").string(), plan_});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Kann Anschlusspunktdatei nicht öffnen."), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(project_ / "LotaPost.LST"));

  WriteCrLf(project_ / "FEHLER.RPL", " 2.00 A ZZ 10\n");
  r = Run({control_, (project_ / "FEHLER.RPL").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("**Fehler P2 fehlt"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(project_ / "LotaPost.LST"));
}

}  // namespace
}  // namespace lota::lotapost
