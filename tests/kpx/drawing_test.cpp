// Drawing: pixels probed at computed positions of a 600 × 650 picture, and the primitives of
// single figures. No picture is compared with a stored one.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <cmath>

#include "fixture.h"
#include "geodesy/ellipsoid.h"
#include "geodesy/transverse_mercator.h"
#include "kpx/geometry.h"
#include "kpx/renderer.h"

namespace lota::kpx {
namespace {

using testing::LoadFourPoints;

RenderOptions FixedClock() {
  RenderOptions o;
  o.clock = [] { return QDateTime(QDate(2024, 5, 17), QTime(10, 30)); };
  return o;
}

QRgb Rgb(Colour c) { return ToQColor(c).rgb(); }

int CountColour(const QImage& img, QPoint from, QPoint to, Colour c) {
  int n = 0;
  const int steps = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y()));
  for (int i = 0; i <= steps; ++i) {
    const int x = from.x() + (to.x() - from.x()) * i / steps, y = from.y() + (to.y() - from.y()) * i / steps;
    if (img.pixel(x, y) == Rgb(c)) ++n;
  }
  return n;
}

TEST(Drawing, LinesTicksAndDashesAtTheirComputedPixels) {
  const KpxSettings s;
  const Liste l = LoadFourPoints(s).list;
  const QImage img = RenderImage(l, s, FixedClock());
  ASSERT_EQ(img.size(), QSize(600, 650));
  EXPECT_EQ(img.pixel(200, 300), Rgb(s.RICol));  // line 1–3, solid
  EXPECT_EQ(img.pixel(204, 306), Rgb(s.RICol));  // end of its distance tick
  EXPECT_EQ(img.pixel(210, 306), Rgb(kWhite));
  // Line 1→4 is observed from 1 only: solid to the middle, dashed beyond.
  const int solid = CountColour(img, {215, 215}, {295, 295}, s.RICol);
  const int dashed = CountColour(img, {305, 305}, {385, 385}, s.RICol);
  EXPECT_GT(solid, 70);
  EXPECT_LT(dashed, solid * 3 / 4);
  EXPECT_GT(dashed, 10);
  // Symbols: fixed points filled black, new points empty (white inside, red outline).
  EXPECT_EQ(img.pixel(200, 200), Rgb(s.FPCol));
  int outline = 0;
  for (int y = 397; y <= 403; ++y) {
    for (int x = 197; x <= 203; ++x) outline += img.pixel(x, y) == Rgb(s.NPCol) ? 1 : 0;
  }
  EXPECT_GT(outline, 3);
}

TEST(Drawing, HidingAPointLeavesItsPixelsWhite) {
  const KpxSettings s;
  Liste l = LoadFourPoints(s).list;
  HidePoints(l, {"1"});
  const QImage img = RenderImage(l, s, FixedClock());
  EXPECT_EQ(img.pixel(200, 200), Rgb(kWhite));
  EXPECT_EQ(img.pixel(200, 300), Rgb(kWhite));
  EXPECT_EQ(img.pixel(400, 300), Rgb(s.RICol));  // line 2–4 stays
}

TEST(Drawing, EllipseStepsAndOrientation) {
  struct Case {
    double a, b;
    std::optional<int> step;
  };
  for (const Case& c : {Case{5, 5, 24}, Case{4.89, 4.89, 25}, Case{40, 40, 2}, Case{0, 0, std::nullopt},
                        Case{std::nan(""), 3, std::nullopt}, Case{INFINITY, 1, std::nullopt}, Case{1e-300, 0, 25}}) {
    EXPECT_EQ(EllipseStep(c.a, c.b), c.step) << c.a << " " << c.b;
  }
  Liste l;
  std::vector<Primitive> out;
  EllipsePrimitives(l, 100, 100, 5, 5, 0, kBlack, 1, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].picture.size(), 18u);  // 17 chords of 24 gon
  out.clear();
  // Bearing 0 gon: the major axis runs north-south, E(0) lies below the centre on the picture.
  EllipsePrimitives(l, 100, 100, 20, 5, -(0.0 + 100.0), kBlack, 1, out);
  EXPECT_EQ(out[0].picture[0], QPoint(100, 120));
  out.clear();
  EllipsePrimitives(l, 100, 100, 20, 5, -(100.0 + 100.0), kBlack, 1, out);
  EXPECT_EQ(out[0].picture[0], QPoint(80, 100));
  out.clear();
  EllipsePrimitives(l, 100, 100, 0, 0, 0, kBlack, 1, out);
  EXPECT_TRUE(out.empty());
}

TEST(Drawing, ResultFiguresAndScaleBarFollowTheResidualScale) {
  KpxSettings s;
  Liste l = LoadFourPoints(s).list;
  l.sw.ShowLgRes = true;
  l.sw.ShowLGGen = true;
  l.sw.ShowHGen = true;
  l.sw.ShowFL = true;
  PointResults results;
  tables::PointRow r;  // point 2 at (400, 200): residual and ellipse
  r.PKT = "2";
  r.dY = 10;
  r.dX = 0;
  r.A = 20;
  r.B = 10;
  r.Phi = 0;
  r.mH = std::nan("");
  results.emplace(r.PKT, r);
  tables::PointRow bar_row;  // point 1 at (200, 200): the height accuracy bar only
  bar_row.PKT = "1";
  bar_row.mH = 40;
  results.emplace(bar_row.PKT, bar_row);
  tables::PointRow nan_row;  // NULL fields read as NaN: nothing drawn, no failure
  nan_row.PKT = "3";
  nan_row.dY = nan_row.dX = nan_row.A = nan_row.B = nan_row.Phi = nan_row.mH = std::nan("");
  results.emplace(nan_row.PKT, nan_row);
  tables::PointRow huge = r;  // beyond any integer
  huge.PKT = "4";
  huge.dY = huge.A = huge.mH = 1e308;
  results.emplace(huge.PKT, huge);
  RenderOptions o = FixedClock();
  o.results = &results;
  const QImage img = RenderImage(l, s, o);
  // Point 2 at (400, 200): the residual runs 10 pixels east.
  EXPECT_EQ(img.pixel(408, 200), Rgb(s.LGRCol));
  // The ellipse's major axis runs north-south: 20 pixels above the point.
  EXPECT_EQ(img.pixel(400, 180), Rgb(s.LGGCol));
  // The height bar of point 1: 20 pixels up and down, bars 2 pixels wide each side.
  EXPECT_EQ(img.pixel(202, 220), Rgb(s.HGCol));
  EXPECT_EQ(img.pixel(198, 180), Rgb(s.HGCol));

  PictureInput in;
  in.settings = &s;
  in.style = MakeStyle(s, 1.0, false);
  in.metrics = MetricsFor(PictureFont(), const_cast<QImage*>(&img));
  in.clip = QRect(0, 0, 600, 650);
  std::vector<Primitive> bar;
  ScaleBarPrimitives(l, in, bar);
  std::vector<int> ticks;
  for (const Primitive& p : bar) {
    if (p.shape == Shape::kPolyline && p.picture[0].y() + 4 == p.picture[1].y()) ticks.push_back(p.picture[0].x());
  }
  ASSERT_EQ(ticks.size(), 6u);
  EXPECT_EQ(ticks[1] - ticks[0], 10);
  EXPECT_EQ(ticks[5] - ticks[0], 50);
}

TEST(Drawing, ShortNumbersAndKilometreLabels) {
  EXPECT_EQ(ShownNumber("12345678", true), "5678");
  EXPECT_EQ(ShownNumber("123", true), "");
  EXPECT_EQ(ShownNumber("123", false), "123");
  EXPECT_EQ(KilometreLabel(3489, 5632), "34568932");
  EXPECT_EQ(KilometreLabel(489, 5632), "4856932");
  EXPECT_EQ(KilometreLabel(5, 0), "50");
  Liste l;
  std::vector<Primitive> out;
  DrawStyle st;
  st.KurzeNummern = true;
  TextPrimitives(l, PktText{1, "123"}, st, out);
  EXPECT_TRUE(out.empty());
}

TEST(Drawing, MapSheetGridLabelsItsSheets) {
  const KpxSettings s;
  const Ellipsoid bessel = EllipsoidRecord(kBessel, 50.0);
  const GridPoint tl = GeographicToGrid(Projection::kGaussKrueger, 9, 50.2, 8.0, bessel);
  const GridPoint br = GeographicToGrid(Projection::kGaussKrueger, 9, 49.9, 8.5, bessel);
  Liste l;
  l.frame.Netztyp = 2;
  l.frame.ellipsoid = kBessel;
  l.frame.meridian = 9;
  l.MinXW = tl.easting;
  l.MaxYW = tl.northing;
  l.Faktor = 50;
  const int w = static_cast<int>((br.easting - tl.easting) / l.Faktor);
  const int h = static_cast<int>((tl.northing - br.northing) / l.Faktor);
  PictureInput in;
  in.settings = &s;
  in.metrics.width = [](const std::string& t) { return static_cast<int>(t.size()) * 6; };
  in.metrics.height = 13;
  in.metrics.point_size = 8;
  in.clip = QRect(0, 0, w, h);
  std::vector<Primitive> out;
  GridPrimitives(l, in, out);
  auto label_at = [&](const std::string& text) -> std::optional<QPoint> {
    for (const Primitive& p : out) {
      if (p.shape == Shape::kText && p.text == text) return p.picture[0];
    }
    return std::nullopt;
  };
  auto expected = [&](double lat, double lon) {
    const GridPoint g = GeographicToGrid(Projection::kGaussKrueger, 9, lat, lon, bessel);
    return QPoint(static_cast<int>(std::nearbyint((g.easting - l.MinXW) / l.Faktor)) + 16,
                  static_cast<int>(std::nearbyint((l.MaxYW - g.northing) / l.Faktor)) + 26);
  };
  ASSERT_TRUE(label_at("5915"));
  EXPECT_EQ(*label_at("5915"), expected(50.0, 8.0 + 10.0 / 60));
  ASSERT_TRUE(label_at("5815"));
  EXPECT_EQ(*label_at("5815"), expected(50.1, 8.0 + 10.0 / 60));
  // Zoomed far out, the grid is left out rather than drawn as millions of segments.
  out.clear();
  l.Faktor = 5000;
  GridPrimitives(l, in, out);
  EXPECT_TRUE(out.empty());
}

TEST(Drawing, DegenerateSurfacesAndScalesNeverFail) {
  const KpxSettings s;
  Liste l = LoadFourPoints(s).list;
  l.sw.ShowLegende = true;
  l.sw.ShowGitter = true;
  l.sw.ShowKMQ = true;
  for (double f : {0.0, -1.0, std::nan(""), 1e-300, 1e300}) {
    Liste v = l;
    v.Faktor = f;
    v.WeltinBild();
    const QImage img = RenderImage(v, s, FixedClock());
    EXPECT_FALSE(img.isNull()) << f;
  }
  l.Weite = 1;
  l.Hoehe = 1;
  l.Alles();
  EXPECT_TRUE(std::isfinite(l.Faktor) && l.Faktor > 0);
  EXPECT_FALSE(RenderImage(l, s, FixedClock()).isNull());
}

// A large network is drawn in two bands on two threads; the picture is the one drawn whole.
TEST(Drawing, ALargeNetworkDrawnInBandsEqualsItDrawnWhole) {
  const KpxSettings s;
  Liste l;
  const int side = 150;
  for (int i = 0; i < side * side; ++i) {
    Punkt p;
    p.PNr = l.NextIndex();
    p.XWPu = (i % side) * 100.0;
    p.YWPu = (i / side) * 100.0;
    p.PktTyp = i % 7 == 0 ? PunktTyp::Krei : PunktTyp::Pkt;
    l.AddPunkt(p);
    l.AddPktText({p.PNr, std::string("P").append(std::to_string(i))});
    if (i % side != 0) l.AddKante({p.PNr - 1, p.PNr, s.RICol, static_cast<std::uint8_t>(i % 16), LinieAttr::AR1});
  }
  l.Weite = 800;
  l.Hoehe = 600;
  l.sw.ShowLegende = true;
  l.FindWorldMinMax();
  l.Alles();
  l.ZoomAbout(400, 300, 0.5);
  RenderOptions banded = FixedClock();
  RenderOptions whole = FixedClock();
  whole.keep_primitives = true;
  EXPECT_TRUE(RenderImage(l, s, banded) == RenderImage(l, s, whole));
}

TEST(Drawing, LegendBoxHoldsItsTexts) {
  KpxSettings s;
  Liste l = LoadFourPoints(s).list;
  l.sw.ShowLegende = true;
  const QImage img = RenderImage(l, s, FixedClock());
  // The box's left edge at x = 0, the first circle (fixed points, filled) below the titles.
  EXPECT_EQ(img.pixel(0, 50), Rgb(kBlack));
  const QFontMetrics fm(PictureFont(), const_cast<QImage*>(&img));
  const int th = fm.height();
  const int yc = static_cast<int>(std::nearbyint(2 + 4.5 * th));
  EXPECT_EQ(img.pixel(2 + 4, yc), Rgb(s.FPCol));
  EXPECT_EQ(img.pixel(2 + 4, static_cast<int>(std::nearbyint(2 + 7.5 * th))), Rgb(kWhite));
}

}  // namespace
}  // namespace lota::kpx
