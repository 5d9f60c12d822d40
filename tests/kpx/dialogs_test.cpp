// The dialogs that edit single figures: filling "Beobachtungstyp" from a line and applying it
// unchanged keeps the line as it is drawn, and "Punktart" never makes two points of one number.
#include "kpx/dialogs.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace lota::kpx {
namespace {

constexpr Colour kGpsColour = 0xFF00FF;

Kante Applied(const BeobTyp& d) {
  Kante k;
  ApplyToEdge(d, kGpsColour, k);
  return k;
}

// Every state the dialog can produce is kept by a fill and an unchanged apply.
TEST(BeobTypDialog, FillThenApplyKeepsEveryStateTheDialogMakes) {
  int states = 0;
  for (int bits = 0; bits < testing::kLineDialogStates; ++bits) {
    const BeobTyp d = testing::LineDialogState(bits);
    const Kante once = Applied(d);
    const Kante twice = Applied(FillFromEdge(once));
    EXPECT_EQ(twice.LAttr, once.LAttr) << bits;
    EXPECT_EQ(twice.KAttr, once.KAttr) << bits;
    EXPECT_EQ(twice.Farbe, once.Farbe) << bits;
    ++states;
  }
  EXPECT_EQ(states, 96);
}

// The lines the control-file reader makes: a round trip keeps them, except the two changes that
// draw the same.
TEST(BeobTypDialog, FillThenApplyKeepsTheLinesOfTheReader) {
  struct Case {
    LinieAttr lattr;
    std::uint8_t kattr;
    LinieAttr expected_lattr;
    std::uint8_t expected_kattr;
  };
  const Case cases[] = {
      {LinieAttr::AR1, 0, LinieAttr::AR1, 0},
      {LinieAttr::AR2, kST, LinieAttr::AR2, kST},
      {LinieAttr::AR1, kST | kDH1, LinieAttr::AR1, kST | kDH1},
      {LinieAttr::AST, kST, LinieAttr::AST, kST},
      {LinieAttr::AST, kDH1, LinieAttr::AST, kDH1},           // height only: stays visible
      {LinieAttr::AST, kDH2, LinieAttr::AST, kDH2},
      {LinieAttr::ASTI, kST, LinieAttr::ASTI, kST},           // indirect stays indirect
      {LinieAttr::ARI1, kST, LinieAttr::ARI1, kST},
      {LinieAttr::AST, kST | kGPS, LinieAttr::AST, kST | kGPS},
      {LinieAttr::AR1, kGPS, LinieAttr::AR1, kGPS},
      {LinieAttr::Null, kGPS, LinieAttr::AR2, kGPS},          // draws the same
      {LinieAttr::AST, kDH1 | kDH2, LinieAttr::AST, kDH2},    // "DH2 wins": draws the same
      {LinieAttr::Null, 0, LinieAttr::Null, 0},
  };
  for (const Case& c : cases) {
    Kante k;
    k.LAttr = c.lattr;
    k.KAttr = c.kattr;
    ApplyToEdge(FillFromEdge(k), kGpsColour, k);
    EXPECT_EQ(k.LAttr, c.expected_lattr) << static_cast<int>(c.lattr) << "/" << int(c.kattr);
    EXPECT_EQ(k.KAttr, c.expected_kattr) << static_cast<int>(c.lattr) << "/" << int(c.kattr);
  }
  // A GPS vector cannot be indirect.
  BeobTyp d;
  d.gps = true;
  d.indirekt = true;
  d.richtung = Richtung::kEinseitig;
  EXPECT_EQ(Applied(d).LAttr, LinieAttr::AR1);
  EXPECT_EQ(Applied(d).Farbe, kGpsColour);
}

TEST(PunktartDialog, NewAndChangedPointsNeverShareANumber) {
  const KpxSettings s;
  LoadResult r = testing::LoadFourPoints(s);
  Liste& l = r.list;
  Punktart d;
  d.number = std::string("3");
  d.easting = 500;
  d.northing = 500;
  d.art = PunktArt::NP;
  EXPECT_EQ(ApplyPunktart(l, std::nullopt, d, s), PunktartResult::kNumberTaken);
  EXPECT_EQ(l.MaxPkte(), 4);
  d.number = std::string("5");
  ASSERT_EQ(ApplyPunktart(l, std::nullopt, d, s), PunktartResult::kCreated);
  const Punkt& p5 = l.Points()[*l.FindPunkt("5")];
  EXPECT_EQ(p5.PNr, 5);
  EXPECT_EQ(p5.PktArt, PunktArt::FP);  // the dialog does not set the kind
  EXPECT_EQ(p5.PktAttr, PunktAttr::Em);
  EXPECT_EQ(p5.Farbe, s.NPCol);
  EXPECT_EQ(p5.XO, 300);  // (500 - -1000) / 5
  // Renaming point 5 to the number of point 1 is refused; to a free one it is done.
  d.number = std::string("1");
  EXPECT_EQ(ApplyPunktart(l, l.FindPunkt("5"), d, s), PunktartResult::kNumberTaken);
  d.number = std::string("5a");
  EXPECT_EQ(ApplyPunktart(l, l.FindPunkt("5"), d, s), PunktartResult::kChanged);
  EXPECT_FALSE(l.FindPunkt("5"));
  EXPECT_EQ(l.Points()[*l.FindPunkt("5a")].PNr, 5);
  d.number = std::string("  ");
  EXPECT_EQ(ApplyPunktart(l, std::nullopt, d, s), PunktartResult::kNoNumber);
}

}  // namespace
}  // namespace lota::kpx
