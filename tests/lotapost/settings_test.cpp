// The settings file: sections and keys without regard to case, raw values, ranges, the place it is
// kept and the seed beside the program.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "lotapost/settings.h"
#include "scratch.h"

namespace lota::lotapost {
namespace {

using testing::ReadAll;
using testing::Scratch;
using testing::WriteCrLf;
namespace fs = std::filesystem;

TEST(SettingsFile, ReadAsTheOlderProgramsWroteIt) {
  const IniFile ini = IniFile::Parse(
      "[Main]\r\n"
      "KOORDIN=C:\\Projekte\\Flur3\\LOTA.KL\r\n"
      "rpl = /daten/flur3/PLAN.RPL\r\n"
      "[MAIN]\r\n"
      "KoordinTyp=0\r\n"
      "KOORDOUTTYP=7\r\n"
      "PROJBEZ=Flur 3, Gemarkung X\r\n"
      "LGS=5\r\n"
      "kein Eintrag\r\n");
  const Settings s = SettingsFromIni(ini);
  EXPECT_EQ(s.control_points, "/Projekte/Flur3/LOTA.KL");
  EXPECT_EQ(s.plan, "/daten/flur3/PLAN.RPL");
  EXPECT_EQ(s.input_type, 0);
  EXPECT_EQ(s.output_type, kTypeAlk);  // out of range: the default
  EXPECT_EQ(s.description, "Flur 3, Gemarkung X");
  EXPECT_EQ(s.lgs, 2);                 // clamped
  EXPECT_EQ(SettingsFromIni(IniFile::Parse("[main]\nLGS=0\n")).lgs, 1);

  // Written back: one section under its first spelling, every key once.
  IniFile copy = ini;
  Settings changed = s;
  changed.lgs = 1;
  changed.editor = "kate";
  StoreSettings(changed, copy);
  const std::string text = copy.Text();
  EXPECT_EQ(text.find("[MAIN]"), std::string::npos) << text;
  EXPECT_NE(text.find("[Main]\nKOORDIN=/Projekte/Flur3/LOTA.KL\nrpl=/daten/flur3/PLAN.RPL\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("KoordinTyp=0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("LGS=1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("EDITOR=kate\n"), std::string::npos) << text;
  EXPECT_EQ(SettingsFromIni(IniFile::Parse(text)).description, "Flur 3, Gemarkung X");
}

TEST(SettingsFile, KeptInTheConfigDirectorySeededBesideTheProgram) {
  Scratch dir;
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  const fs::path path = SettingsPath();
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(path, dir / "config" / "lotawin" / "LOTAPOST.PAR");

  fs::create_directories(dir / "bin");
  WriteCrLf(dir / "bin" / "lotapost.par", "[MAIN]\nPROJBEZ=Vorlage\n");
  IniFile ini = LoadSettingsFile(path, dir / "bin");
  EXPECT_EQ(SettingsFromIni(ini).description, "Vorlage");

  ini.Set("Main", "PROJBEZ", "Mein Projekt");
  std::string error;
  ASSERT_TRUE(SaveSettingsFile(path, ini, error)) << error;
  EXPECT_EQ(ReadAll(path), "[MAIN]\r\nPROJBEZ=Mein Projekt\r\n");
  // Once the user's file exists, the seed is no longer read.
  EXPECT_EQ(SettingsFromIni(LoadSettingsFile(path, dir / "bin")).description, "Mein Projekt");
  EXPECT_EQ(SettingsFromIni(LoadSettingsFile(dir / "none.par", {})).lgs, 2);
}

}  // namespace
}  // namespace lota::lotapost
