// The shell's settings, kept in the INI file LOTAWIN.ini in the user's config directory
// ($XDG_CONFIG_HOME/lotawin), with the section and key names and the value forms the suite has
// always used: booleans are written 0/1 and read as 1/0/true/false; integers are decimal.
//
// One name table serves writing and reading (INI keys are case-sensitive). A value that cannot
// be read, or lies outside its range, gives the default (ranges are clamped); the editor name is
// never empty.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

namespace lota::shell {

struct ShellSettings {
  QString editor = QStringLiteral("LOTAEdit.EXE");  // VIRNEDITOR/NAME
  bool virn_mode = true;                            // PROGRAMMODE/VIRNMODE
  bool lota_mode = false;                           // PROGRAMMODE/LOTAMODE
  int qr_page = 1;     // QREPORT/QRPage: 0 "Hoch", 1 "Quer"
  int qr_left = 5;     // QREPORT/QRLeft, mm, 2..100
  int qr_right = 5;    // QREPORT/QRRight
  int qr_top = 15;     // QREPORT/QRTop
  int qr_bottom = 5;   // QREPORT/QRBottom
  int qr_line = 14;    // QREPORT/QRLine, 12..20

  bool operator==(const ShellSettings&) const = default;
};

inline constexpr int kMarginMinimum = 2;
inline constexpr int kMarginMaximum = 100;
inline constexpr int kLineMinimum = 12;
inline constexpr int kLineMaximum = 20;

// The settings file: $LOTA_SETTINGS_FILE when set (tests), else
// <config dir>/lotawin/LOTAWIN.ini.
QString SettingsFilePath();
std::unique_ptr<QSettings> OpenSettings();

// Reads the settings; `repaired` (when given) is set when a value had to be replaced by its
// default (an empty editor name among them), so that the caller writes them back.
ShellSettings LoadShellSettings(QSettings& settings, bool* repaired = nullptr);
void SaveShellSettings(QSettings& settings, const ShellSettings& values);

// A boolean as stored: "1", "0", "true", "false" (any case); anything else gives `fallback`.
bool ReadBool(const QVariant& value, bool fallback);

}  // namespace lota::shell
