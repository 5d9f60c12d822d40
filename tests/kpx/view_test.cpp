// View arithmetic: the frame, the scale of "show all", world ↔ picture, zoom, pan and picks.
#include <gtest/gtest.h>

#include <cmath>

#include "fixture.h"
#include "kpx/model.h"

namespace lota::kpx {
namespace {

using testing::LoadFourPoints;

TEST(View, FourPointsFillA600By650Picture) {
  const Liste l = LoadFourPoints().list;
  EXPECT_EQ(l.MinXW, -1000);
  EXPECT_EQ(l.MaxXW, 2000);
  EXPECT_EQ(l.MinYW, -1000);
  EXPECT_EQ(l.MaxYW, 2000);
  EXPECT_EQ(l.Faktor, 5);
  const std::pair<std::int64_t, std::int64_t> expected[] = {{200, 200}, {400, 200}, {200, 400}, {400, 400}};
  for (int i = 0; i < 4; ++i) {
    const Punkt& p = l.Points()[*l.FindPunkt(std::to_string(i + 1))];
    EXPECT_EQ(std::make_pair(p.XO, p.YO), expected[i]) << i + 1;
    EXPECT_DOUBLE_EQ(l.WorldX(static_cast<double>(p.XO)), p.XWPu);
    EXPECT_DOUBLE_EQ(l.WorldY(static_cast<double>(p.YO)), p.YWPu);
  }
}

Liste Frame(double dx, double dy, int w, int h) {
  Liste l;
  l.MinXW = 0;
  l.MaxXW = dx;
  l.MinYW = 0;
  l.MaxYW = dy;
  l.Weite = w;
  l.Hoehe = h;
  l.Findfaktor();
  return l;
}

TEST(View, ShowAllKeepsItsOldScaleUnlessThatCutsOffTheNetwork) {
  struct Case {
    double dx, dy;
    int w, h;
    double faktor;
  };
  const Case cases[] = {
      {3000, 3000, 600, 650, 5},        // the old rule fits
      {4000, 2000, 1000, 700, 4000.0 / 670},  // wide: east-west extent over the height less 30
      {2000, 4000, 1000, 700, 4000.0 / 670},  // tall: the old 4 would show 2800 m of 4000 m
      {2000, 1000, 0, 20, 2000},        // no area: divided by 1, never negative or infinite
  };
  for (const Case& c : cases) {
    const Liste l = Frame(c.dx, c.dy, c.w, c.h);
    EXPECT_DOUBLE_EQ(l.Faktor, c.faktor) << c.dx << "x" << c.dy << " in " << c.w << "x" << c.h;
    if (c.w > 0 && c.h > 30) {
      EXPECT_LE(c.dx / l.Faktor, c.w + 1e-9);
      EXPECT_LE(c.dy / l.Faktor, c.h - 30 + 1e-9);
    }
  }
}

TEST(View, ZoomKeepsItsPixelAndStaysInRange) {
  Liste l = LoadFourPoints().list;
  const Punkt& p = l.Points()[*l.FindPunkt("2")];
  const double x = static_cast<double>(p.XO), y = static_cast<double>(p.YO);
  l.ZoomAbout(x, y, 2.0 / 3.0);
  EXPECT_EQ(l.Points()[*l.FindPunkt("2")].XO, 400);
  EXPECT_EQ(l.Points()[*l.FindPunkt("2")].YO, 200);
  for (int i = 0; i < 300; ++i) l.ZoomAbout(300, 325, 2.0 / 3.0);
  EXPECT_EQ(l.Faktor, kMinFaktor);
  for (const Punkt& q : l.Points()) EXPECT_TRUE(q.XO != kOffPicture && q.YO != kOffPicture);
  for (int i = 0; i < 600; ++i) l.ZoomAbout(300, 325, 1.5);
  EXPECT_EQ(l.Faktor, kMaxFaktor);
  l.Alles();
  EXPECT_EQ(l.Faktor, 5);
  EXPECT_EQ(l.Points()[0].XO, 200);
}

TEST(View, PanFollowsTheMouseAndPicksFindTheNewestFigure) {
  Liste l = LoadFourPoints().list;
  l.MoveMe(-10, -20);  // the mouse moved 10 pixels right and 20 up
  const Punkt& p1 = l.Points()[*l.FindPunkt("1")];
  EXPECT_EQ(p1.XO, 210);
  EXPECT_EQ(p1.YO, 180);
  EXPECT_EQ(l.ClickPunkt(215, 185, 5), *l.FindPunkt("1"));
  EXPECT_FALSE(l.ClickPunkt(216, 185, 5));
  // A pick on the line 1–3 halfway, 3 pixels aside; the end points lie outside.
  const auto e = l.PickKante(213, 280, 5);
  ASSERT_TRUE(e);
  const Kante& k = l.Edges()[*e];
  EXPECT_TRUE((k.ANr == 1 && k.ENr == 3) || (k.ANr == 3 && k.ENr == 1));
  EXPECT_FALSE(l.PickKante(210, 100, 5));
}

}  // namespace
}  // namespace lota::kpx
