// The INI file of the coordinate tools and the settings it holds.
#include "lotapost/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "text/encoding.h"
#include "text/file_names.h"
#include "text/text_file.h"

namespace lota::lotapost {

namespace fs = std::filesystem;

namespace {

// Case-insensitive compare for section and key names; bytes go through unsigned char so tolower
// gets valid values, and only single-byte letters fold.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// A missing, empty or partly numeric text gives the fallback; out of range, clamp pulls the value
// to the bounds and otherwise the fallback is used: LGS "5" becomes 2, while a type of "7" falls
// back.
int IntegerIn(const std::optional<std::string>& text, int low, int high, int fallback, bool clamp) {
  if (!text) return fallback;
  const std::string t(Trim(*text));
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 10);
  if (t.empty() || end != t.c_str() + t.size()) return fallback;
  if (v < low || v > high) return clamp ? static_cast<int>(std::clamp<long>(v, low, high)) : fallback;
  return static_cast<int>(v);
}

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  std::string section;
  std::size_t pos = 0;
  // The <= lets a last line without a newline be read; text ending in '\n' yields a final empty
  // line, which is skipped.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    // Trimming also drops the '\r' of CRLF files.
    const std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = std::string(Trim(line.substr(1, line.size() - 2)));
      // A repeated header, in any case, merges into the section seen first, whose spelling is
      // kept.
      if (ini.FindSection(section) == nullptr) ini.sections_.push_back({section, {}});
      continue;
    }
    const std::size_t eq = line.find('=');
    // Lines without '=' are ignored; entries before any header go into a nameless section.
    if (eq == std::string_view::npos) continue;
    // A repeated key overwrites the earlier value.
    ini.Set(section, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
  return ini;
}

std::optional<IniFile> IniFile::Load(const fs::path& path) {
  TextReader reader;
  // Only a failed open gives no file; an empty file gives an empty IniFile.
  if (!reader.Open(path)) return std::nullopt;
  std::string text, line;
  while (reader.ReadLine(line)) {
    text += line;
    text += '\n';
  }
  return Parse(text);
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
  for (Section& s : sections_)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  for (const Section& s : sections_)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return std::nullopt;
  for (const Entry& e : s->entries)
    if (SameText(e.key, key)) return e.value;
  return std::nullopt;
}

// Creates the section and the key when missing; an existing key keeps its spelling and only its
// value changes.
void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = FindSection(section);
  if (s == nullptr) {
    sections_.push_back({std::string(section), {}});
    s = &sections_.back();
  }
  for (Entry& e : s->entries) {
    if (SameText(e.key, key)) {
      e.value = std::string(value);
      return;
    }
  }
  s->entries.push_back({std::string(key), std::string(value)});
}

std::string IniFile::Text() const {
  std::string out;
  for (const Section& s : sections_) {
    if (!out.empty()) out += '\n';
    // Only a nameless first section is written without a header; sections are separated by one
    // blank line.
    if (!s.name.empty() || &s != &sections_.front()) out += "[" + s.name + "]\n";
    for (const Entry& e : s.entries) out += e.key + "=" + e.value + "\n";
  }
  return out;
}

Settings SettingsFromIni(const IniFile& ini) {
  Settings s;
  // Missing keys read as empty text; "Main" also matches a section spelled "MAIN".
  auto text = [&](std::string_view key) { return ini.Get("Main", key).value_or(""); };
  s.control_points = NormaliseStoredPath(text("KOORDIN"));
  s.plan = NormaliseStoredPath(text("RPL"));
  s.output = NormaliseStoredPath(text("KOORDOUT"));
  s.editor = text("EDITOR");
  s.description = text("PROJBEZ");
  // Types outside 0..3 fall back to the defaults; the LGS is clamped into 1..2.
  s.input_type = IntegerIn(ini.Get("Main", "KOORDINTYP"), 0, 3, kTypeList, false);
  s.output_type = IntegerIn(ini.Get("Main", "KOORDOUTTYP"), 0, 3, kTypeAlk, false);
  s.lgs = IntegerIn(ini.Get("Main", "LGS"), 1, 2, 2, true);
  return s;
}

void StoreSettings(const Settings& s, IniFile& ini) {
  // The file keeps the spellings of the older programs: the file names under "Main", the rest
  // under "MAIN". Both are one section here, written under the spelling seen first.
  ini.Set("Main", "KOORDIN", s.control_points);
  ini.Set("Main", "RPL", s.plan);
  ini.Set("Main", "KOORDOUT", s.output);
  ini.Set("MAIN", "KOORDINTYP", std::to_string(s.input_type));
  ini.Set("MAIN", "KOORDOUTTYP", std::to_string(s.output_type));
  ini.Set("MAIN", "EDITOR", s.editor);
  ini.Set("MAIN", "PROJBEZ", s.description);
  ini.Set("MAIN", "LGS", std::to_string(s.lgs));
}

// XDG_CONFIG_HOME first, then HOME/.config; with neither set the path is empty, so loading skips
// it and saving fails.
fs::path SettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config != '\0') return fs::path(config) / "lotawin" / "LOTAPOST.PAR";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return fs::path(home) / ".config" / "lotawin" / "LOTAPOST.PAR";
  return {};
}

// The user's file first, then the one in seed_dir, then an empty IniFile.
IniFile LoadSettingsFile(const fs::path& path, const fs::path& seed_dir) {
  if (!path.empty()) {
    if (std::optional<IniFile> ini = IniFile::Load(path)) return *ini;
  }
  if (!seed_dir.empty()) {
    const fs::path seed = ResolveName(seed_dir, "LOTAPOST.PAR");
    if (std::optional<IniFile> ini = IniFile::Load(seed)) return *ini;
  }
  return {};
}

bool SaveSettingsFile(const fs::path& path, const IniFile& ini, std::string& error) {
  if (path.empty()) {
    error = "Kein Verzeichnis für LOTAPOST.PAR";
    return false;
  }
  std::error_code ec;
  // An error from creating the directory stays in ec and is not reported; the return value depends
  // only on the write.
  fs::create_directories(path.parent_path(), ec);
  if (!WriteTextFileAtomically(path, ini.Text())) {
    error = "Kann " + path.string() + " nicht schreiben.";
    return false;
  }
  return true;
}

}  // namespace lota::lotapost
