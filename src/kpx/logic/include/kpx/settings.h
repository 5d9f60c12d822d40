// The plot's user settings: fifteen colours, symbol radii, the pick radius, the offsets of point
// numbers and the scale of residual figures, kept as text values in an INI file through QSettings
// (group "KPXPAR"). Values read back are checked: sizes and offsets are clamped to the ranges the
// settings dialog allows, a colour that is negative or not a number gives its default, and the
// residual scale must be a finite number above 0.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kpx/model.h"

namespace lota::kpx {

struct KpxSettings {
  Colour TXCol = 0x000000;
  Colour FPCol = 0x000000;
  Colour FLCol = 0x808080;
  Colour FHCol = 0x008000;
  Colour NPCol = 0x0000FF;
  Colour RICol = 0x0000FF;
  Colour AZCol = 0x800080;
  Colour GPSCol = 0xFF00FF;
  Colour TKCol = 0xFF0000;
  Colour PPCol = 0x0000FF;
  int PTSize = 4;
  int HPSize = 2;
  int Fang = 5;
  int PXOff = 10;
  int PYOff = -5;
  Colour LGRCol = 0x0000FF;
  Colour LGGCol = 0x0000FF;
  Colour HRCol = 0xFF0000;
  Colour HGCol = 0xFF0000;
  Colour GFCol = 0x000080;
  double ResMF = 1.0;
};

inline constexpr int kMinSymbolSize = 2, kMaxSymbolSize = 20;
inline constexpr int kMinOffset = -100, kMaxOffset = 100;

// The keys in the order they are read and written.
const std::vector<QString>& SettingKeys();

// The store of the settings: ~/.config/lotawin/KPXINI.ini.
std::unique_ptr<QSettings> OpenUserSettings();

// Reads every key of group "KPXPAR"; a missing or bad value gives its default.
KpxSettings LoadSettings(QSettings& store);
// Writes all 21 keys.
void SaveSettings(QSettings& store, const KpxSettings& s);

// The zoom step typed into the settings dialog ("1.5" gives 2/3): the reciprocal of a finite
// number above 0, no value for anything else (the previous step is then kept).
std::optional<double> ZoomStepFromText(const QString& text);
// The residual scale typed into the dialog: a finite number above 0.
std::optional<double> ResidualScaleFromText(const QString& text);

// The legend dialog: on closing the titles and the switch are taken over, and the scale text
// from the main window's print scale.
void ApplyLegendDialog(Liste& list, const std::string& bez1, const std::string& bez2, bool draw,
                       const std::string& print_scale);

// "Punkte verstecken": hides every named point (with its number and lines); names of no point
// are skipped. "Anzeigen": shows them again. The hidden list is Liste::HiddenNumbers().
void HidePoints(Liste& list, const std::vector<std::string>& numbers);
void ShowPoints(Liste& list, const std::vector<std::string>& numbers);

}  // namespace lota::kpx
