// The settings of the coordinate tools, kept in the INI file LOTAPOST.PAR.
//
// The file has been written by hand and by older programs with sections spelled "Main" and "MAIN"
// and with values such as "Flur 3, Gemarkung X". So it is read by a small INI reader of its own:
// sections and keys are matched without regard to case, values are taken raw (no quoting, no
// lists), and a section is written back under the spelling it was first seen with.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lota::lotapost {

class IniFile {
 public:
  // Reads `text` (lines separated by LF or CR LF). Lines that are neither "[section]" nor
  // "key=value" are kept out; keys before the first section belong to the section "".
  static IniFile Parse(std::string_view text);
  // Reads the file; nullopt when it cannot be opened.
  static std::optional<IniFile> Load(const std::filesystem::path& path);

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Sets a value; a new section or key is appended under the spelling given here.
  void Set(std::string_view section, std::string_view key, std::string_view value);

  // The text of the file: each section once, its keys in the order first seen.
  std::string Text() const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;

  std::vector<Section> sections_;
};

// Input and output file types.
inline constexpr int kTypeTable = 0;      // KooTABLE.DB / PostKooTABLE.DB
inline constexpr int kTypeList = 1;       // coordinate list .KL
inline constexpr int kTypeListHeights = 2;  // coordinate list with heights .KLH
inline constexpr int kTypeAlk = 3;        // ALK point file .ASC

struct Settings {
  std::string control_points;  // KOORDIN
  std::string plan;            // RPL
  std::string output;          // KOORDOUT
  int input_type = kTypeList;  // KOORDINTYP 0..3
  int output_type = kTypeAlk;  // KOORDOUTTYP 0..3
  std::string editor;          // EDITOR
  std::string description;     // PROJBEZ
  int lgs = 2;                 // LGS, 1..2
};

// The settings from an INI file. Numbers out of range are brought into range (a class outside
// 1..2 to the nearest end, a type outside 0..3 to its default); stored Windows paths are made
// usable here ('\' becomes '/', a drive letter is dropped).
Settings SettingsFromIni(const IniFile& ini);
// Writes the settings into `ini`, keeping every other entry of it.
void StoreSettings(const Settings& settings, IniFile& ini);

// Where the settings are kept: $XDG_CONFIG_HOME/lotawin/LOTAPOST.PAR, else
// $HOME/.config/lotawin/LOTAPOST.PAR; empty when neither variable is set.
std::filesystem::path SettingsPath();

// Reads the settings file at `path`; when it does not exist, a LOTAPOST.PAR in `seed_dir` (the
// program's directory) is read instead, once, as the starting point. Defaults when neither exists.
IniFile LoadSettingsFile(const std::filesystem::path& path, const std::filesystem::path& seed_dir);
// Writes the file atomically (Windows-1252, CR LF), creating its directory; false with a message.
bool SaveSettingsFile(const std::filesystem::path& path, const IniFile& ini, std::string& error);

}  // namespace lota::lotapost
