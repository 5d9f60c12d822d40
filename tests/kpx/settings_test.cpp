// The settings store: defaults, the 21 keys, the locale-free residual scale, and every value
// read back checked.
#include "kpx/settings.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace lota::kpx {
namespace {

// Fixture that gives each test a fresh temporary directory, so no test sees another's INI file.
class SettingsStore : public ::testing::Test {
 protected:
  // Each call opens a new QSettings on the same INI file. A QSettings writes its changes to the
  // file when it is destroyed, so a reader opened after the writer's scope sees what was saved.
  std::unique_ptr<QSettings> Store() {
    return std::make_unique<QSettings>(dir_.filePath("KPXINI.ini"), QSettings::IniFormat);
  }
  QTemporaryDir dir_;
};

TEST_F(SettingsStore, AnEmptyStoreGivesTheDefaultsAndSavingWritesAllKeys) {
  auto held = Store();
    QSettings& store = *held;
  const KpxSettings s = LoadSettings(store);
  EXPECT_EQ(s.PTSize, 4);
  EXPECT_EQ(s.GFCol, 0x000080u);
  EXPECT_EQ(s.ResMF, 1.0);
  SaveSettings(store, s);
  store.beginGroup("KPXPAR");
  // The 21 keys all go under the group KPXPAR. Integers are read back as their decimal text, for
  // example PYOff as "-5".
  EXPECT_EQ(store.childKeys().size(), 21);
  EXPECT_EQ(store.value("PYOff").toString(), "-5");
  EXPECT_EQ(store.value("NPCol").toString(), "255");
}

// The German locale writes decimals with a comma. Expecting "2.5" in the file shows that ResMF is
// written without the locale.
TEST_F(SettingsStore, TheResidualScaleSurvivesARoundTripUnderAGermanLocale) {
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  KpxSettings s;
  s.ResMF = 2.5;
  {
    auto held = Store();
    QSettings& store = *held;
    SaveSettings(store, s);
  }
  auto held = Store();
    QSettings& store = *held;
  EXPECT_EQ(LoadSettings(store).ResMF, 2.5);
  EXPECT_EQ(store.value("KPXPAR/ResMF").toString(), "2.5");
  QLocale::setDefault(previous);
}

TEST_F(SettingsStore, GarbageIsClampedOrReplacedByTheDefault) {
  struct Case {
    const char* key;
    const char* stored;
    std::function<double(const KpxSettings&)> field;
    double expected;
  };
  // Values out of range come back at their bound, for example PTSize -1 gives 2 and PXOff 500
  // gives 100. Unparseable or non-finite ResMF falls back to 1, while a valid 0.25 is kept. Each
  // lambda returns a double, so integer fields are compared as doubles.
  const std::vector<Case> cases = {
      {"PTSize", "-1", [](const KpxSettings& s) { return s.PTSize; }, 2},
      {"PTSize", "0", [](const KpxSettings& s) { return s.PTSize; }, 2},
      {"HPSize", "65535", [](const KpxSettings& s) { return s.HPSize; }, 20},
      {"Fang", "abc", [](const KpxSettings& s) { return s.Fang; }, 5},
      {"PXOff", "500", [](const KpxSettings& s) { return s.PXOff; }, 100},
      {"PYOff", "-99999999999999999999", [](const KpxSettings& s) { return s.PYOff; }, -5},
      {"ResMF", "nan", [](const KpxSettings& s) { return s.ResMF; }, 1},
      {"ResMF", "inf", [](const KpxSettings& s) { return s.ResMF; }, 1},
      {"ResMF", "-3", [](const KpxSettings& s) { return s.ResMF; }, 1},
      {"ResMF", "0", [](const KpxSettings& s) { return s.ResMF; }, 1},
      {"ResMF", "1e999", [](const KpxSettings& s) { return s.ResMF; }, 1},
      {"ResMF", "0.25", [](const KpxSettings& s) { return s.ResMF; }, 0.25},
      {"FPCol", "-2147483633", [](const KpxSettings& s) { return s.FPCol; }, 0},
      {"FLCol", "4294967295", [](const KpxSettings& s) { return s.FLCol; }, 0x808080},
      {"TKCol", "65280", [](const KpxSettings& s) { return s.TKCol; }, 0x00FF00},
  };
  for (const Case& c : cases) {
    {
      auto held = Store();
    QSettings& store = *held;
      // Clearing first keeps the previous case's key out of this case's file.
      store.clear();
      store.setValue(QString("KPXPAR/") + c.key, c.stored);
    }
    auto held = Store();
    QSettings& store = *held;
    EXPECT_EQ(c.field(LoadSettings(store)), c.expected) << c.key << "=" << c.stored;
  }
}

TEST(SettingsDialogs, ZoomStepAcceptsOnlyPositiveNumbers) {
  // The step is the reciprocal of the typed factor: "1.5" gives 2/3 and "0.5" gives 2.
  EXPECT_DOUBLE_EQ(*ZoomStepFromText("1.5"), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(*ZoomStepFromText("0.5"), 2.0);
  // "1,5" fails because only a dot counts as the decimal sign. "1e-400" fails because it is too
  // small to parse as a positive double.
  for (const char* bad : {"", "0", "-2", "abc", "nan", "1,5", "1e-400"}) EXPECT_FALSE(ZoomStepFromText(bad)) << bad;
  EXPECT_FALSE(ResidualScaleFromText("inf"));
  // Surrounding spaces are accepted.
  EXPECT_EQ(ResidualScaleFromText(" 3 "), 3.0);
}

TEST(SettingsDialogs, LegendDialogTakesTitlesSwitchAndPrintScale) {
  Liste l;
  ApplyLegendDialog(l, "Projekt", "Zeile 2", true, "25000");
  EXPECT_EQ(l.Legend.Bez1, "Projekt");
  EXPECT_EQ(l.Legend.Bez2, "Zeile 2");
  EXPECT_TRUE(l.sw.ShowLegende);
  EXPECT_EQ(l.Legend.Masstab, "25000");
}

}  // namespace
}  // namespace lota::kpx
