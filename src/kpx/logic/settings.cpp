// Reading, checking and writing the plot settings.
#include "kpx/settings.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "records/control_record.h"

namespace lota::kpx {
namespace {


// The kind of an entry decides how its value is read, limited and written.
enum class Kind { kColour, kSize, kOffset, kScale };

// The kind decides which member pointer is set: colour for kColour, integer for kSize and kOffset,
// and neither for kScale, which reads and writes ResMF directly.
struct Entry {
  const char* key;
  Kind kind;
  Colour KpxSettings::*colour;
  int KpxSettings::*integer;
};

// The order of this table is the order in which keys are read, written and listed by SettingKeys.
const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = {
      {"TXCol", Kind::kColour, &KpxSettings::TXCol, nullptr},
      {"FPCol", Kind::kColour, &KpxSettings::FPCol, nullptr},
      {"FLCol", Kind::kColour, &KpxSettings::FLCol, nullptr},
      {"FHCol", Kind::kColour, &KpxSettings::FHCol, nullptr},
      {"NPCol", Kind::kColour, &KpxSettings::NPCol, nullptr},
      {"RICol", Kind::kColour, &KpxSettings::RICol, nullptr},
      {"AZCol", Kind::kColour, &KpxSettings::AZCol, nullptr},
      {"GPSCol", Kind::kColour, &KpxSettings::GPSCol, nullptr},
      {"TKCol", Kind::kColour, &KpxSettings::TKCol, nullptr},
      {"PPCol", Kind::kColour, &KpxSettings::PPCol, nullptr},
      {"PTSize", Kind::kSize, nullptr, &KpxSettings::PTSize},
      {"HPSize", Kind::kSize, nullptr, &KpxSettings::HPSize},
      {"Fang", Kind::kSize, nullptr, &KpxSettings::Fang},
      {"PXOff", Kind::kOffset, nullptr, &KpxSettings::PXOff},
      {"PYOff", Kind::kOffset, nullptr, &KpxSettings::PYOff},
      {"LGRCol", Kind::kColour, &KpxSettings::LGRCol, nullptr},
      {"LGGCol", Kind::kColour, &KpxSettings::LGGCol, nullptr},
      {"HRCol", Kind::kColour, &KpxSettings::HRCol, nullptr},
      {"HGCol", Kind::kColour, &KpxSettings::HGCol, nullptr},
      {"GFCol", Kind::kColour, &KpxSettings::GFCol, nullptr},
      {"ResMF", Kind::kScale, nullptr, nullptr},
  };
  return entries;
}

// A missing key, or text that ParseInt rejects, gives nullopt, and the caller then keeps the
// default.
std::optional<long long> StoredInteger(QSettings& store, const char* key) {
  const QVariant v = store.value(key);
  if (!v.isValid()) return std::nullopt;
  long long n = 0;
  if (!ParseInt(v.toString().trimmed().toStdString(), n)) return std::nullopt;
  return n;
}

// Zero, negative and non-finite values are all rejected.
std::optional<double> PositiveReal(const QString& text) {
  double v = 0;
  if (!ParseReal(text.trimmed().toStdString(), v) || !std::isfinite(v) || v <= 0) return std::nullopt;
  return v;
}

}  // namespace

const std::vector<QString>& SettingKeys() {
  static const std::vector<QString> keys = [] {
    std::vector<QString> k;
    for (const Entry& e : Entries()) k.push_back(QString::fromLatin1(e.key));
    return k;
  }();
  return keys;
}

std::unique_ptr<QSettings> OpenUserSettings() {
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "lotawin", "KPXINI");
}

// Starts from a default KpxSettings, so every key that is absent or invalid keeps its default
// value.
KpxSettings LoadSettings(QSettings& store) {
  KpxSettings s;
  store.beginGroup("KPXPAR");
  for (const Entry& e : Entries()) {
    switch (e.kind) {
      case Kind::kColour:
        // A negative value (a system colour of the old store) or one beyond 24 bits is no colour.
        if (const auto v = StoredInteger(store, e.key); v && *v >= 0 && *v <= 0xFFFFFF) {
          s.*e.colour = static_cast<Colour>(*v);
        }
        break;
      case Kind::kSize:
        if (const auto v = StoredInteger(store, e.key)) {
          // Out-of-range sizes are clamped rather than rejected; a stored value above
          // kMaxSymbolSize becomes kMaxSymbolSize.
          s.*e.integer = static_cast<int>(std::clamp<long long>(*v, kMinSymbolSize, kMaxSymbolSize));
        }
        break;
      case Kind::kOffset:
        if (const auto v = StoredInteger(store, e.key)) {
          s.*e.integer = static_cast<int>(std::clamp<long long>(*v, kMinOffset, kMaxOffset));
        }
        break;
      case Kind::kScale:
        // A missing or invalid scale gives 1.0.
        s.ResMF = PositiveReal(store.value(e.key, "1").toString()).value_or(1.0);
        break;
    }
  }
  store.endGroup();
  return s;
}

void SaveSettings(QSettings& store, const KpxSettings& s) {
  store.beginGroup("KPXPAR");
  for (const Entry& e : Entries()) {
    switch (e.kind) {
      // Colours are written as decimal integers, which is the form LoadSettings parses.
      case Kind::kColour: store.setValue(e.key, QString::number(s.*e.colour)); break;
      case Kind::kSize:
      case Kind::kOffset: store.setValue(e.key, QString::number(s.*e.integer)); break;
      case Kind::kScale:
        // QString::number always writes '.', whatever the locale.
        store.setValue(e.key, QString::number(s.ResMF, 'g', QLocale::FloatingPointShortest));
        break;
    }
  }
  store.endGroup();
  // sync writes the values out now instead of waiting for the QSettings object to be destroyed.
  store.sync();
}

// The zoom step is the reciprocal of the entered value; for example, "4" gives 0.25. A value so
// small that its reciprocal overflows is rejected.
std::optional<double> ZoomStepFromText(const QString& text) {
  const auto v = PositiveReal(text);
  if (!v) return std::nullopt;
  const double step = 1.0 / *v;
  if (!std::isfinite(step) || step <= 0) return std::nullopt;
  return step;
}

std::optional<double> ResidualScaleFromText(const QString& text) { return PositiveReal(text); }

void ApplyLegendDialog(Liste& list, const std::string& bez1, const std::string& bez2, bool draw,
                       const std::string& print_scale) {
  list.Legend.Bez1 = bez1;
  list.Legend.Bez2 = bez2;
  list.sw.ShowLegende = draw;
  // The print scale text is stored as given, without being checked.
  list.Legend.Masstab = print_scale;
}

// Numbers that FindPunkt does not find are ignored, and WeltinBild runs once after all the
// changes.
void HidePoints(Liste& list, const std::vector<std::string>& numbers) {
  for (const std::string& n : numbers) {
    if (const auto p = list.FindPunkt(n)) list.HidePunkt(*p);
  }
  list.WeltinBild();
}

// ShowPoints mirrors HidePoints: unknown numbers are ignored, and WeltinBild runs once at the end.
void ShowPoints(Liste& list, const std::vector<std::string>& numbers) {
  for (const std::string& n : numbers) {
    if (const auto p = list.FindPunkt(n)) list.ShowPunkt(*p);
  }
  list.WeltinBild();
}

}  // namespace lota::kpx
