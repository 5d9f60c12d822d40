/*
 * Locates the INI file, allowing an environment variable to override it, and reads and writes the
 * shell's own settings: editor, program mode and report layout. LoadShellSettings replaces or
 * clamps values it cannot use and reports through `repaired` whether it did, so a caller can write
 * the corrected values back with SaveShellSettings.
 */
#include "shell/settings.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>

namespace lota::shell {
namespace {

// A missing key gives the fallback without counting as a repair. A non-number gives the fallback,
// and a number out of range is clamped; both set `repaired`. For QRPage, "3" gives 1 and "-2"
// gives 0.
int ReadInt(QSettings& settings, const char* key, int fallback, int low, int high,
            bool& repaired) {
  const QVariant value = settings.value(QLatin1String(key));
  if (!value.isValid()) return fallback;
  bool ok = false;
  const int number = value.toString().trimmed().toInt(&ok);
  if (!ok) {
    repaired = true;
    return fallback;
  }
  const int clamped = std::clamp(number, low, high);
  if (clamped != number) repaired = true;
  return clamped;
}

}  // namespace

QString SettingsFilePath() {
  // A non-empty variable wins, so tests or other callers can point at any INI file.
  const QString forced = qEnvironmentVariable("LOTA_SETTINGS_FILE");
  if (!forced.isEmpty()) return forced;
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/lotawin/LOTAWIN.ini");
}

std::unique_ptr<QSettings> OpenSettings() {
  return std::make_unique<QSettings>(SettingsFilePath(), QSettings::IniFormat);
}

// Case and surrounding blanks are ignored. Any other text, including an empty value, gives the
// fallback.
bool ReadBool(const QVariant& value, bool fallback) {
  const QString text = value.toString().trimmed().toLower();
  if (text == QLatin1String("1") || text == QLatin1String("true")) return true;
  if (text == QLatin1String("0") || text == QLatin1String("false")) return false;
  return fallback;
}

ShellSettings LoadShellSettings(QSettings& settings, bool* repaired) {
  ShellSettings values;
  bool fixed = false;
  values.editor = settings.value(QStringLiteral("VIRNEDITOR/NAME")).toString();
  if (values.editor.trimmed().isEmpty()) {
    values.editor = ShellSettings().editor;
    fixed = true;
  }
  // Exactly one surface. A value that cannot be read follows from the other one; two that
  // contradict each other give the default, VIRN.
  const QVariant virn = settings.value(QStringLiteral("PROGRAMMODE/VIRNMODE"));
  const QVariant lota = settings.value(QStringLiteral("PROGRAMMODE/LOTAMODE"));
  // Reading twice with opposite fallbacks tells the cases apart: "1" gives 1, "0" gives 0, while
  // "x" or a missing key gives false and then true, which is -1.
  const int virn_value = ReadBool(virn, false) ? 1 : ReadBool(virn, true) ? -1 : 0;
  const int lota_value = ReadBool(lota, false) ? 1 : ReadBool(lota, true) ? -1 : 0;
  // 1 true, 0 false, -1 unreadable or missing
  if (virn_value >= 0 && lota_value >= 0 && virn_value != lota_value) {
    values.virn_mode = virn_value == 1;
  } else if (virn_value >= 0 && lota_value < 0) {
    values.virn_mode = virn_value == 1;
  } else if (lota_value >= 0 && virn_value < 0) {
    values.virn_mode = lota_value == 0;
  } else {
    values.virn_mode = true;
  }
  values.lota_mode = !values.virn_mode;
  // Missing keys alone are no repair; a present but unreadable value, or two equal values, are.
  // For example, both modes at 1 give VIRN and mark a repair.
  if ((virn.isValid() && virn_value < 0) || (lota.isValid() && lota_value < 0) ||
      (virn_value >= 0 && virn_value == lota_value)) {
    fixed = true;
  }
  values.qr_page = ReadInt(settings, "QREPORT/QRPage", 1, 0, 1, fixed);
  values.qr_left = ReadInt(settings, "QREPORT/QRLeft", 5, kMarginMinimum, kMarginMaximum, fixed);
  values.qr_right = ReadInt(settings, "QREPORT/QRRight", 5, kMarginMinimum, kMarginMaximum, fixed);
  values.qr_top = ReadInt(settings, "QREPORT/QRTop", 15, kMarginMinimum, kMarginMaximum, fixed);
  values.qr_bottom =
      ReadInt(settings, "QREPORT/QRBottom", 5, kMarginMinimum, kMarginMaximum, fixed);
  values.qr_line = ReadInt(settings, "QREPORT/QRLine", 14, kLineMinimum, kLineMaximum, fixed);
  if (repaired != nullptr) *repaired = fixed;
  return values;
}

void SaveShellSettings(QSettings& settings, const ShellSettings& values) {
  settings.setValue(QStringLiteral("VIRNEDITOR/NAME"), values.editor);
  // Both mode keys are written as opposite values, so the next load finds them consistent.
  settings.setValue(QStringLiteral("PROGRAMMODE/VIRNMODE"), values.virn_mode ? 1 : 0);
  settings.setValue(QStringLiteral("PROGRAMMODE/LOTAMODE"), values.lota_mode ? 1 : 0);
  settings.setValue(QStringLiteral("QREPORT/QRPage"), values.qr_page);
  settings.setValue(QStringLiteral("QREPORT/QRLeft"), values.qr_left);
  settings.setValue(QStringLiteral("QREPORT/QRRight"), values.qr_right);
  settings.setValue(QStringLiteral("QREPORT/QRTop"), values.qr_top);
  settings.setValue(QStringLiteral("QREPORT/QRBottom"), values.qr_bottom);
  settings.setValue(QStringLiteral("QREPORT/QRLine"), values.qr_line);
  settings.sync();
}

}  // namespace lota::shell
