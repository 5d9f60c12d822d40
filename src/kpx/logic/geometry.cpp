// Turning the figures of the list into primitives.
#include "kpx/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "geodesy/ellipsoid.h"
#include "geodesy/transverse_mercator.h"
#include "text/checked_integer.h"
#include "text/encoding.h"

namespace lota::kpx {
namespace {

// Picture position as doubles, with just the vector arithmetic the figure construction below
// needs.
struct Pt {
  double x, y;
};
Pt operator+(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
Pt operator*(double s, Pt a) { return {s * a.x, s * a.y}; }

// Appends a primitive whose vertices all round to drawable picture positions; leaves it out
// otherwise.
bool Add(const Liste& list, std::vector<Primitive>& out, Shape shape, Layer layer, std::initializer_list<Pt> pts,
         Colour pen, bool dashed = false, std::optional<Colour> fill = std::nullopt, int width = 1,
         std::string text = {}) {
  Primitive p;
  p.shape = shape;
  p.layer = layer;
  p.pen = pen;
  p.dashed = dashed;
  p.fill = fill;
  p.width = width;
  p.text = std::move(text);
  p.picture.reserve(pts.size());
  p.world.reserve(pts.size());
  // Each vertex must round to a 32-bit integer that Drawable accepts. One failing vertex drops the
  // whole primitive, leaving out untouched. The world coordinates come from the rounded picture
  // position, not from the unrounded input.
  for (const Pt& v : pts) {
    const auto x = CheckedRound32(v.x);
    const auto y = CheckedRound32(v.y);
    if (!x || !y || !Drawable(*x) || !Drawable(*y)) return false;
    p.picture.emplace_back(*x, *y);
    p.world.emplace_back(list.WorldX(*x), list.WorldY(*y));
  }
  out.push_back(std::move(p));
  return true;
}

// Two-vertex polyline; false when either end is not drawable.
bool AddLine(const Liste& list, std::vector<Primitive>& out, Layer layer, Pt a, Pt b, Colour c, bool dashed = false,
             int width = 1) {
  return Add(list, out, Shape::kPolyline, layer, {a, b}, c, dashed, std::nullopt, width);
}

// An empty text produces no primitive and returns false.
bool AddText(const Liste& list, std::vector<Primitive>& out, Layer layer, Pt at, const std::string& text, Colour c) {
  if (text.empty()) return false;
  return Add(list, out, Shape::kText, layer, {at}, c, false, std::nullopt, 1, text);
}

// Scales a size by f, rounds it, and clamps it to 0 … 100000; when rounding fails the unscaled
// size is used. Example: size 4 with f = 2.5 gives 10.
int Scaled(int size, double f) {
  return static_cast<int>(std::clamp<std::int64_t>(CheckedRound(size * f).value_or(size), 0, 100000));
}

// Radians per gon, a full turn being 400 gon.
constexpr double kGon = std::numbers::pi / 200.0;

}  // namespace

// A non-finite or non-positive factor falls back to 1. PTSize and HPSize come from the settings;
// every other symbol size, h and G is 4 scaled. Example: f = 3 makes all of those 12.
DrawStyle MakeStyle(const KpxSettings& s, double druckfaktor, bool printer) {
  DrawStyle st;
  const double f = std::isfinite(druckfaktor) && druckfaktor > 0 ? druckfaktor : 1.0;
  st.Druckfaktor = f;
  st.printer = printer;
  st.PTSize = Scaled(s.PTSize, f);
  st.HPSize = Scaled(s.HPSize, f);
  st.cross = st.square = st.rhombus_w = st.rhombus_h = st.triangle_w = st.triangle_h = Scaled(4, f);
  st.h = st.G = Scaled(4, f);
  return st;
}

std::string ShownNumber(const std::string& number, bool short_numbers) {
  return short_numbers ? Utf8Mid(number, 4, kMaxNumberLength) : number;
}

std::string LegendTime(const QDateTime& t) {
  return t.toString("dd.MM.yyyy hh:mm:ss").toStdString();
}

// A point whose picture position is not drawable gives nothing. A point with PktAttr Fu is filled
// in its own colour, any other in white.
void PointPrimitives(const Liste& list, const Punkt& p, const DrawStyle& st, std::vector<Primitive>& out) {
  if (!Drawable(p.XO) || !Drawable(p.YO)) return;
  const double x = static_cast<double>(p.XO), y = static_cast<double>(p.YO);
  const Colour fill = p.PktAttr == PunktAttr::Fu ? p.Farbe : kWhite;
  switch (p.PktTyp) {
    case PunktTyp::Pkt:
    case PunktTyp::Krei: {
      // Pkt takes HPSize as radius, Krei takes PTSize; the ellipse is given by the two corners of
      // its bounding box.
      const double r = p.PktTyp == PunktTyp::Pkt ? st.HPSize : st.PTSize;
      Add(list, out, Shape::kEllipse, Layer::kPoints, {{x - r, y - r}, {x + r, y + r}}, p.Farbe, false, fill);
      break;
    }
    case PunktTyp::Kreu: {
      // Two primitives, the horizontal arm first and then the vertical one, each reaching half the
      // cross size from the centre; the CAD export expects exactly these two.
      const double c = st.cross / 2;
      AddLine(list, out, Layer::kPoints, {x - c, y}, {x + c, y}, p.Farbe);
      AddLine(list, out, Layer::kPoints, {x, y - c}, {x, y + c}, p.Farbe);
      break;
    }
    case PunktTyp::Qua: {
      // Outline only, as the exports draw its sides.
      const double s = st.square / 2;
      // Corners start top-left and run clockwise in picture coordinates; the CAD export takes the
      // side length from the first two.
      Add(list, out, Shape::kPolygon, Layer::kPoints, {{x - s, y - s}, {x + s, y - s}, {x + s, y + s}, {x - s, y + s}},
          p.Farbe);
      break;
    }
    case PunktTyp::Rau: {
      const double w = st.rhombus_w / 2, h = st.rhombus_h / 2;
      // Vertices left, top, right, bottom.
      Add(list, out, Shape::kPolygon, Layer::kPoints, {{x - w, y}, {x, y - h}, {x + w, y}, {x, y + h}}, p.Farbe);
      break;
    }
    case PunktTyp::Drei: {
      const double w = st.triangle_w / 2, h = st.triangle_h / 2;
      // Apex up, picture y growing downwards: bottom-left, top, bottom-right.
      Add(list, out, Shape::kPolygon, Layer::kPoints, {{x - w, y + h}, {x, y - h}, {x + w, y + h}}, p.Farbe);
      break;
    }
  }
}

// A zero-length or non-finite edge gives nothing. Lines start and end PTSize short of the two
// points (ao, bo), so they stop at the symbols.
void EdgePrimitives(const Liste& list, const Kante& k, const DrawStyle& st, std::vector<Primitive>& out) {
  if (!Drawable(k.XO) || !Drawable(k.YO) || !Drawable(k.XBiE) || !Drawable(k.YBiE)) return;
  const Pt a{static_cast<double>(k.XO), static_cast<double>(k.YO)};
  const Pt b{static_cast<double>(k.XBiE), static_cast<double>(k.YBiE)};
  const Pt d = b - a;
  const double l = std::hypot(d.x, d.y);
  if (l == 0 || !std::isfinite(l)) return;
  const bool gps = (k.KAttr & kGPS) != 0;
  // An edge with neither a line type nor GPS is drawn in white, and so are its markers.
  const Colour c = k.LAttr == LinieAttr::Null && !gps ? kWhite : k.Farbe;
  const Pt u = (1.0 / l) * d;
  const Pt o = static_cast<double>(st.PTSize) * u;
  const Pt g = static_cast<double>(st.G) * u;
  const Pt ao = a + o, bo = b - o;
  auto seg = [&](Pt p, Pt q, bool dashed) { AddLine(list, out, Layer::kLines, p, q, c, dashed); };
  if (gps) {
    // GPS lines leave a gap of G on each side of the exact midpoint for the diamond. The line type
    // only picks which half is dashed: AR1 dashes the second half, AST both halves, Null and AR2
    // neither.
    const Pt m = a + 0.5 * d;
    switch (k.LAttr) {
      case LinieAttr::Null:
      case LinieAttr::AR2: seg(ao, m - g, false); seg(m + g, bo, false); break;
      case LinieAttr::AR1: seg(ao, m - g, false); seg(m + g, bo, true); break;
      case LinieAttr::AST: seg(ao, m - g, true); seg(m + g, bo, true); break;
      default: break;  // no indirect GPS line
    }
  } else {
    // The integer midpoint, truncating like the old integer division.
    const Pt m{static_cast<double>((k.XO + k.XBiE) / 2), static_cast<double>((k.YO + k.YBiE) / 2)};
    switch (k.LAttr) {
      case LinieAttr::Null: break;
      // One-sided direction: solid from the start to the midpoint, dashed from there to the end.
      case LinieAttr::AR1: seg(ao, m, false); seg(m, bo, true); break;
      case LinieAttr::AR2: seg(ao, bo, false); break;
      case LinieAttr::AST: seg(ao, bo, true); break;
      case LinieAttr::ARI1:
      case LinieAttr::ARI2:
      case LinieAttr::ASTI: {
        // p and q lie three eighths in from each end, using integer division of the differences;
        // for example dx = 100 gives 3·12 = 36. cc is moved 2G forward and 2G to one side of p,
        // and dd 2G back and 2G to the other side of q. The two polylines meet at dd.
        const std::int64_t dx = k.XBiE - k.XO, dy = k.YBiE - k.YO;
        const Pt p{static_cast<double>(k.XO + 3 * (dx / 8)), static_cast<double>(k.YO + 3 * (dy / 8))};
        const Pt q{static_cast<double>(k.XBiE - 3 * (dx / 8)), static_cast<double>(k.YBiE - 3 * (dy / 8))};
        const auto kk = CheckedRound(2.0 * st.G * d.x / l);
        const auto ll = CheckedRound(2.0 * st.G * d.y / l);
        if (!kk || !ll) break;
        const double kx = static_cast<double>(*kk), ly = static_cast<double>(*ll);
        const Pt cc{p.x + kx + ly, p.y + ly - kx};
        const Pt dd{q.x - kx - ly, q.y - ly + kx};
        // ASTI dashes the first polyline; ARI1 and ASTI dash the second; ARI2 dashes neither.
        const bool first_dashed = k.LAttr == LinieAttr::ASTI;
        const bool second_dashed = k.LAttr != LinieAttr::ARI2;
        Add(list, out, Shape::kPolyline, Layer::kLines, {ao, p, cc, dd}, c, first_dashed);
        Add(list, out, Shape::kPolyline, Layer::kLines, {dd, q, bo}, c, second_dashed);
        break;
      }
    }
  }
  // Markers, solid, in the line colour.
  if (gps) {
    // The diamond is the rounded vector G·u and its three quarter turns around the midpoint,
    // filled in the line colour. As the first marker it is the one the CAD export reads first.
    const Pt m = a + 0.5 * d;
    const auto ra = CheckedRound(st.G * d.x / l);
    const auto rb = CheckedRound(st.G * d.y / l);
    if (ra && rb) {
      const double ga = static_cast<double>(*ra), gb = static_cast<double>(*rb);
      Add(list, out, Shape::kPolygon, Layer::kMarkers,
          {{m.x + ga, m.y + gb}, {m.x - gb, m.y + ga}, {m.x - ga, m.y - gb}, {m.x + gb, m.y - ga}}, c, false, c);
    }
  }
  const double h = st.h;
  if (k.KAttr & kST) {
    // Distance tick: centred G+2 past the midpoint along the edge and reaching h to either side
    // across it.
    const Pt cc = a + 0.5 * d + static_cast<double>(st.G + 2) * u;
    AddLine(list, out, Layer::kMarkers, {cc.x + h * u.y, cc.y - h * u.x}, {cc.x - h * u.y, cc.y + h * u.x}, c);
  }
  // Height-difference dash: parallel to the edge, h long, starting PTSize+h from the point and set
  // h to the side that dir turned a quarter gives. A two-sided height difference adds a mirrored
  // dash at the end point.
  auto dash = [&](Pt from, Pt dir) {
    const double e = st.PTSize + h;
    const Pt side{-dir.y, dir.x};
    AddLine(list, out, Layer::kMarkers, from + e * dir + h * side, from + (e + h) * dir + h * side, c);
  };
  if (k.KAttr & (kDH1 | kDH2)) dash(a, u);
  if (k.KAttr & kDH2) dash(b, -1.0 * u);
}

// The offsets XBiO and YBiO are picture units. When printing they are scaled by Druckfaktor and
// rounded, and a failed rounding drops the text.
void TextPrimitives(const Liste& list, const PktText& t, const DrawStyle& st, std::vector<Primitive>& out) {
  if (!Drawable(t.XO) || !Drawable(t.YO)) return;
  const std::string shown = ShownNumber(t.Aus, st.KurzeNummern);
  double dx = static_cast<double>(t.XBiO), dy = static_cast<double>(t.YBiO);
  if (st.printer) {
    const auto x = CheckedRound(dx * st.Druckfaktor), y = CheckedRound(dy * st.Druckfaktor);
    if (!x || !y) return;
    dx = static_cast<double>(*x);
    dy = static_cast<double>(*y);
  }
  AddText(list, out, Layer::kNumbers, {static_cast<double>(t.XO) + dx, static_cast<double>(t.YO) + dy}, shown, t.Col);
}

// A perimeter estimate sets the step in gon between vertices: 400 divided by the perimeter,
// clamped to 1 … 13, truncated and doubled, then held to 2 … 25. Example: perimeter 100 gives 4,
// so the step is 8 gon. Small ellipses get few vertices, large ones many.
std::optional<int> EllipseStep(double a, double b) {
  const double perimeter = std::numbers::pi * (1.5 * (a + b) - std::sqrt(a * b));
  if (!std::isfinite(perimeter) || !(perimeter > 0)) return std::nullopt;
  const double q = std::clamp(400.0 / perimeter, 1.0, 13.0);
  return std::clamp(2 * static_cast<int>(q), 2, 25);
}

void EllipsePrimitives(const Liste& list, double x0, double y0, double a, double b, double phi_gon, Colour colour,
                       int width, std::vector<Primitive>& out) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(phi_gon)) return;
  const auto step = EllipseStep(a, b);
  if (!step) return;
  const double cp = std::cos(phi_gon * kGon), sp = std::sin(phi_gon * kGon);
  // Cosine and sine of every whole gon the steps can reach (0 … 424).
  static const auto table = [] {
    // The largest index used is below 400 + 25, since a step is at most 25.
    std::array<std::pair<double, double>, 425> t{};
    for (int g = 0; g < 425; ++g) t[static_cast<std::size_t>(g)] = {std::cos(g * kGon), std::sin(g * kGon)};
    return t;
  }();
  auto e = [&](int t) {
    const auto [ct, st] = table[static_cast<std::size_t>(t)];
    // a·cos t and b·sin t, rotated by phi around the centre.
    return Pt{x0 + a * ct * cp + b * st * sp, y0 + b * st * cp - a * ct * sp};
  };
  Primitive p;
  p.shape = Shape::kPolyline;
  p.layer = Layer::kEllipses;
  p.pen = colour;
  p.width = width;
  // Vertices run from 0 gon in whole steps. The last one is the first multiple of the step at or
  // past 400, so the outline closes. Example with step 6: 0, 6 … 396, then 402.
  for (int t = 0;; t += *step) {
    const Pt v = e(t);
    const auto x = CheckedRound32(v.x), y = CheckedRound32(v.y);
    // One undrawable vertex drops the whole ellipse; the partial polyline is discarded.
    if (!x || !y || !Drawable(*x) || !Drawable(*y)) return;
    p.picture.emplace_back(*x, *y);
    p.world.emplace_back(list.WorldX(*x), list.WorldY(*y));
    if (t >= 400) break;
    if (t + *step >= 400) {  // the last chord may end beyond 400 gon
      t += *step;
      const Pt w = e(t);
      const auto wx = CheckedRound32(w.x), wy = CheckedRound32(w.y);
      if (!wx || !wy || !Drawable(*wx) || !Drawable(*wy)) return;
      p.picture.emplace_back(*wx, *wy);
      p.world.emplace_back(list.WorldX(*wx), list.WorldY(*wy));
      break;
    }
  }
  out.push_back(std::move(p));
}

namespace {

bool GridAvailable(int network_type) {
  switch (network_type) {
    case 2: case 3: case 4: case 6: case 7: case 51: return true;
    default: return false;
  }
}

// Picture position of a world point (easting, northing).
Pt Picture(const Liste& list, double easting, double northing) {
  // World to picture: easting measured right from MinXW+XOffset, northing measured down from
  // MaxYW+YOffset, both divided by Faktor.
  return {(easting - (list.MinXW + list.XOffset)) / list.Faktor, ((list.MaxYW + list.YOffset) - northing) / list.Faktor};
}

// More segments than this are never worth drawing: the lines would merge.
constexpr long long kMaxGridSegments = 200000;
// Lines closer than this (pixels) are left out.
constexpr double kMinGridSpacing = 2.0;

// A grid segment keeps the world vertices it was computed from, not the rounded picture's.
void AddGridLine(const Liste& list, std::vector<Primitive>& out, Layer layer, Pt a, Pt b, Pt world_a, Pt world_b,
                 Colour c) {
  // Only when the line was added, its world vertices are replaced by the exact ones.
  if (AddLine(list, out, layer, a, b, c)) out.back().world = {{world_a.x, world_a.y}, {world_b.x, world_b.y}};
}

// Like substr, but returns an empty string instead of throwing when pos is past the end.
std::string Part(const std::string& s, std::size_t pos, std::size_t n) {
  return pos >= s.size() ? std::string() : s.substr(pos, n);
}

}  // namespace

// Interleaves the digit pairs of both kilometre numbers. Example: easting 3512 and northing 5678
// give "35" "56" "12" "78", that is "35561278".
std::string KilometreLabel(long long easting_km, long long northing_km) {
  const std::string e = std::to_string(easting_km), n = std::to_string(northing_km);
  return Part(e, 0, 2) + Part(n, 0, 2) + Part(e, 2, 2) + Part(n, 2, 2);
}

// Meridians lie every 10 minutes of longitude, counted from 5°40′; parallels lie every 6 minutes
// of latitude, counted down from 56°. The clip's corners are turned into geographic coordinates
// with the frame's ellipsoid and a projection of 1 or else 0.
void GridPrimitives(const Liste& list, const PictureInput& in, std::vector<Primitive>& out) {
  if (!GridAvailable(list.frame.Netztyp) || !(list.Faktor > 0)) return;
  const Ellipsoid ell = EllipsoidRecord(list.frame.ellipsoid, 50.0);
  const auto proj = static_cast<Projection>(list.frame.projection == 1 ? 1 : 0);
  const QRect& r = in.clip;
  const GeographicPoint tl = GridToGeographic(proj, list.WorldY(r.top()), list.WorldX(r.left()), ell);
  const GeographicPoint br = GridToGeographic(proj, list.WorldY(r.bottom() + 1), list.WorldX(r.right() + 1), ell);
  if (!std::isfinite(tl.latitude) || !std::isfinite(tl.longitude) || !std::isfinite(br.latitude) ||
      !std::isfinite(br.longitude)) {
    return;
  }
  // Work in whole minutes of arc, so that the k-th line is start + k·step exactly.
  const auto i0 = CheckedTrunc((tl.longitude - (5.0 + 40.0 / 60.0)) * 60.0 / 10.0);
  const auto j0 = CheckedTrunc((56.0 - tl.latitude) * 60.0 / 6.0);
  if (!i0 || !j0) return;
  const long long l_first = 5 * 60 + 40 + *i0 * 10;
  const long long b_first = 56 * 60 - *j0 * 6;
  const double l_end = br.longitude * 60.0, b_end = br.latitude * 60.0;
  // Spacing check: one minute of latitude is about 1850 m.
  if (1850.0 / list.Faktor < kMinGridSpacing) return;
  const double meridians = (l_end - static_cast<double>(l_first)) / 10.0 + 1;
  const double parallels = (static_cast<double>(b_first) - b_end) / 6.0 + 1;
  // One segment per meridian and parallel crossing, plus ten one-minute pieces per parallel
  // interval. Reaching the limit leaves the whole grid out.
  if (!(meridians * parallels + parallels * (meridians * 10) < kMaxGridSegments)) return;
  const Colour c = in.settings->TKCol;
  auto world = [&](long long l_min, long long b_min) {
    const GridPoint g = GeographicToGrid(proj, list.frame.meridian, b_min / 60.0, l_min / 60.0, ell);
    return Pt{g.easting, g.northing};
  };
  auto at = [&](long long l_min, long long b_min) {
    const Pt w = world(l_min, b_min);
    return Picture(list, w.x, w.y);
  };
  // Each meridian is drawn in 6-minute pieces southwards from b_first. Each piece is labelled with
  // n, which starts at 100·j0 + i0 + k and grows by 100 per piece.
  for (long long k = 0;; ++k) {
    const long long l = l_first + k * 10;
    if (static_cast<double>(l) > l_end) break;
    long long n = 100 * *j0 + *i0 + k;
    for (long long m = 0;; ++m) {
      const long long b = b_first - m * 6;
      if (static_cast<double>(b) < b_end) break;
      const Pt from = at(l, b), to = at(l, b - 6);
      AddGridLine(list, out, Layer::kGrid, from, to, world(l, b), world(l, b - 6), c);
      // The label sits two point sizes right of the piece's lower end and two text heights below
      // it.
      AddText(list, out, Layer::kGrid,
              {to.x + 2.0 * in.metrics.point_size, to.y + 2.0 * in.metrics.height}, std::to_string(n), c);
      n += 100;
    }
  }
  // Parallels are drawn in one-minute pieces so that they follow the projection's curvature.
  for (long long m = 0;; ++m) {
    const long long b = b_first - m * 6;
    if (!(static_cast<double>(b) > b_end)) break;
    for (long long k = 0;; ++k) {
      const long long l = l_first + k;
      if (static_cast<double>(l) > l_end) break;
      AddGridLine(list, out, Layer::kGrid, at(l, b), at(l + 1, b), world(l, b), world(l + 1, b), c);
    }
  }
}

// Lines every 1000 m in world coordinates. The grid starts at the truncated kilometre of the left
// edge and one kilometre above the truncated top.
void KilometreGridPrimitives(const Liste& list, const PictureInput& in, std::vector<Primitive>& out) {
  if (!GridAvailable(list.frame.Netztyp) || !(list.Faktor > 0)) return;
  if (1000.0 / list.Faktor < kMinGridSpacing) return;
  const QRect& r = in.clip;
  const double left = list.WorldX(r.left()), right = list.WorldX(r.right() + 1);
  const double top = list.WorldY(r.top()), bottom = list.WorldY(r.bottom() + 1);
  const auto e0k = CheckedTrunc(left / 1000.0);
  const auto n0k = CheckedTrunc(top / 1000.0);
  if (!e0k || !n0k) return;
  const double e0 = static_cast<double>(*e0k) * 1000.0;
  const double n0 = static_cast<double>(*n0k) * 1000.0 + 1000.0;
  // Two segments per cell must stay below kMaxGridSegments, or the grid is left out.
  const double columns = (right - e0) / 1000.0 + 1, rows = (n0 - bottom) / 1000.0 + 1;
  if (!(columns * rows * 2 < kMaxGridSegments)) return;
  const Colour c = in.settings->TKCol;
  for (long long k = 0;; ++k) {
    const double e = e0 + static_cast<double>(k) * 1000.0;
    if (e > right) break;
    for (long long m = 0;; ++m) {
      const double n = n0 - static_cast<double>(m) * 1000.0;
      if (n < bottom) break;
      const Pt from = Picture(list, e, n), to = Picture(list, e, n - 1000.0);
      AddGridLine(list, out, Layer::kKilometreGrid, from, to, {e, n}, {e, n - 1000.0}, c);
      // Each vertical piece is labelled with the kilometre numbers of its lower end.
      const auto ek = CheckedTrunc(e / 1000.0), nk = CheckedTrunc((n - 1000.0) / 1000.0);
      if (ek && nk) {
        AddText(list, out, Layer::kKilometreGrid,
                {to.x + in.metrics.point_size, to.y + 2.0 * in.metrics.height}, KilometreLabel(*ek, *nk), c);
      }
    }
  }
  for (long long m = 0;; ++m) {
    const double n = n0 - static_cast<double>(m) * 1000.0;
    if (!(n > bottom)) break;
    for (long long k = 0;; ++k) {
      const double e = e0 + static_cast<double>(k) * 1000.0;
      if (e > right) break;
      AddGridLine(list, out, Layer::kKilometreGrid, Picture(list, e, n), Picture(list, e + 1000.0, n), {e, n},
                  {e + 1000.0, n}, c);
    }
  }
}

// Frame and texts sit at the legend position times Druckfaktor. The frame is at least 150·f wide
// and wide enough for both descriptions plus 4·f, and eight text rows high.
void LegendPrimitives(const Liste& list, const PictureInput& in, std::vector<Primitive>& out) {
  const Legende& lg = list.Legend;
  const double f = in.style.Druckfaktor;
  const double x = static_cast<double>(lg.XO) * f, y = static_cast<double>(lg.YO) * f;
  const double th = in.metrics.height;
  double w = 150.0 * f;
  w = std::max(w, in.metrics.width(lg.Bez1) + 4.0 * f);
  w = std::max(w, in.metrics.width(lg.Bez2) + 4.0 * f);
  const double pt = in.style.PTSize;
  Add(list, out, Shape::kPolygon, Layer::kLegend, {{x - 2 * f, y - 2 * f}, {x + w, y - 2 * f}, {x + w, y + 8 * th},
      {x - 2 * f, y + 8 * th}}, lg.Farbe);
  const std::string zeit = LegendTime(in.now);
  AddText(list, out, Layer::kLegend, {x, y}, "Netzbild " + zeit, kBlack);
  AddText(list, out, Layer::kLegend, {x, y + th}, lg.Bez1, kBlack);
  AddText(list, out, Layer::kLegend, {x, y + 2 * th}, lg.Bez2, kBlack);
  AddText(list, out, Layer::kLegend, {x, y + 3 * th}, "Maßstab 1:" + lg.Masstab, kBlack);
  // Rows 4 to 7 each show a circle centred on the middle of the row. It is filled in the kind's
  // colour, except for the new point, which is filled in white.
  const char* kinds[] = {"Anschlußpunkt 2D,3D", "Anschlußpunkt 2D", "Anschlußpunkt Höhe", "Neupunkt"};
  const KpxSettings& s = *in.settings;
  const Colour colours[] = {s.FPCol, s.FLCol, s.FHCol, s.NPCol};
  for (int i = 0; i < 4; ++i) {
    AddText(list, out, Layer::kLegend, {x + 3 * pt, y + (4 + i) * th}, kinds[i], kBlack);
    const auto yc = CheckedRound(y + (4.5 + i) * th);
    if (!yc) continue;
    const double yy = static_cast<double>(*yc);
    Add(list, out, Shape::kEllipse, Layer::kLegend, {{x, yy - pt}, {x + 2 * pt, yy + pt}}, colours[i], false,
        i == 3 ? kWhite : colours[i]);
  }
}

// Residual vectors and ellipses are drawn at the residual scale; beyond this many pixels from the
// picture they are not looked at (a figure that long is meaningless anyway).
constexpr std::int64_t kResultMargin = 4000;

// For each point of a switched-on kind near the cull rectangle, looks up its results row by point
// number. It draws the residual vector, height residual, error ellipse and height bar, all scaled
// by Druckfaktor·ResMF.
void ResultPrimitives(const Liste& list, const PictureInput& in, std::vector<Primitive>& out) {
  const Switches& sw = list.sw;
  if (!(sw.ShowLgRes || sw.ShowHRes || sw.ShowLGGen || sw.ShowHGen) || in.results == nullptr) return;
  const KpxSettings& s = *in.settings;
  const double m = in.style.Druckfaktor * s.ResMF;
  const auto& points = list.Points();
  for (std::size_t i = points.size(); i-- > 0;) {
    const Punkt& p = points[i];
    // Drawn for hidden points too, as long as their kind is switched on.
    if (!list.KindShown(p.PktArt) || !Drawable(p.XO) || !Drawable(p.YO)) continue;
    const QRect& cull = in.cull.isNull() ? in.clip : in.cull;
    if (!(p.XO >= cull.left() - kResultMargin && p.XO <= cull.right() + kResultMargin &&
          p.YO >= cull.top() - kResultMargin && p.YO <= cull.bottom() + kResultMargin)) {
      continue;
    }
    const std::string* number = list.NumberOf(p.PNr);
    if (number == nullptr || number->empty()) continue;
    const auto row = in.results->find(*number);
    if (row == in.results->end()) continue;
    const tables::PointRow& r = row->second;
    const double x = static_cast<double>(p.XO), y = static_cast<double>(p.YO);
    if (sw.ShowLgRes) {
      // The row's dY goes along picture x and its dX upwards, that is subtracted from picture y;
      // both are truncated to whole units.
      const auto dx = CheckedTrunc(r.dY * m), dy = CheckedTrunc(r.dX * m);
      if (dx && dy) AddLine(list, out, Layer::kResiduals, {x, y}, {x + *dx, y - *dy}, s.LGRCol);
    }
    if (sw.ShowHRes) {
      if (const auto dh = CheckedTrunc(r.dH * m)) AddLine(list, out, Layer::kResiduals, {x, y}, {x, y - *dh}, s.HRCol);
    }
    if (sw.ShowLGGen) {
      // The orientation passed is −(Phi + 100) gon; the line is 2 wide when mL exceeds 20.
      EllipsePrimitives(list, x, y, r.A * m, r.B * m, -(r.Phi + 100.0), s.LGGCol, r.mL > 20 ? 2 : 1, out);
    }
    if (sw.ShowHGen) {
      // Vertical bar of total length mH·m, with crossbars at both ends reaching 2·m to each side.
      const auto t = CheckedTrunc(r.mH / 2 * m), w = CheckedTrunc(2 * m);
      if (t && w) {
        const double tt = static_cast<double>(*t), ww = static_cast<double>(*w);
        AddLine(list, out, Layer::kHeightBars, {x, y - tt}, {x, y + tt}, s.HGCol);
        AddLine(list, out, Layer::kHeightBars, {x - ww, y - tt}, {x + ww, y - tt}, s.HGCol);
        AddLine(list, out, Layer::kHeightBars, {x - ww, y + tt}, {x + ww, y + tt}, s.HGCol);
      }
    }
  }
}

// Drawn at the clip's bottom-right corner whenever any result display is on, LGGenOn included. The
// bar has five steps of 10·ResMF·f picture units each.
void ScaleBarPrimitives(const Liste& list, const PictureInput& in, std::vector<Primitive>& out) {
  const Switches& sw = list.sw;
  if (!(sw.ShowLgRes || sw.ShowHRes || sw.ShowLGGen || sw.LGGenOn || sw.ShowHGen)) return;
  const double f = in.style.Druckfaktor;
  auto len = [f](double v) { return static_cast<double>(CheckedTrunc(v * f).value_or(0)); };
  const auto step_v = CheckedTrunc(10.0 * in.settings->ResMF * f);
  if (!step_v) return;
  const double step = static_cast<double>(*step_v);
  const double w = std::max<double>(in.metrics.width("Residuenmaßstab "), len(50));
  const double x0 = in.clip.right() + 1 - w, y0 = in.clip.bottom() + 1 - len(50);
  AddText(list, out, Layer::kScaleBar, {x0, y0 - len(10)}, "Residuenmaßstab", kBlack);
  // Every digit 0 … 5 is shown when a "0" is narrower than a step; otherwise only the two ends
  // are.
  if (in.metrics.width("0") < step) {
    for (int i = 0; i <= 5; ++i) AddText(list, out, Layer::kScaleBar, {x0 + i * step, y0}, std::to_string(i), kBlack);
  } else {
    AddText(list, out, Layer::kScaleBar, {x0, y0}, "0", kBlack);
    AddText(list, out, Layer::kScaleBar, {x0 + 5 * step, y0}, "5", kBlack);
  }
  AddText(list, out, Layer::kScaleBar, {x0 + 5 * step + len(10), y0}, "cm", kBlack);
  AddLine(list, out, Layer::kScaleBar, {x0, y0 + len(14)}, {x0, y0 + len(18)}, kBlack);
  AddLine(list, out, Layer::kScaleBar, {x0, y0 + len(16)}, {x0 + 5 * step, y0 + len(16)}, kBlack);
  for (int i = 1; i <= 5; ++i) {
    AddLine(list, out, Layer::kScaleBar, {x0 + i * step, y0 + len(14)}, {x0 + i * step, y0 + len(18)}, kBlack);
  }
}

namespace {

// Whether a box around a picture position, or a segment, can reach the clip rectangle.
bool Near(const QRect& clip, std::int64_t x, std::int64_t y, std::int64_t margin) {
  return x >= clip.left() - margin && x <= clip.right() + margin && y >= clip.top() - margin &&
         y <= clip.bottom() + margin;
}
// Tests the edge's bounding box, so an edge that crosses the clip with both ends outside it is
// kept.
bool SegmentNear(const QRect& clip, const Kante& k, std::int64_t margin) {
  return std::max(k.XO, k.XBiE) >= clip.left() - margin && std::min(k.XO, k.XBiE) <= clip.right() + margin &&
         std::max(k.YO, k.YBiE) >= clip.top() - margin && std::min(k.YO, k.YBiE) <= clip.bottom() + margin;
}

// Texts and markers reach this far beyond their position at most (a 14-character number, the
// symbols and line markers).
constexpr std::int64_t kFigureMargin = 400;

}  // namespace

// Primitives come in this order: grid, kilometre grid, edges, points, texts, legend, results,
// scale bar. Each layer is handed over whole. Inside the per-item loops a batch goes out once 256
// have gathered. The batch vector is cleared after each consume call, so consume may move
// primitives out of it.
void BuildPicture(const Liste& list, const PictureInput& in,
                  const std::function<void(std::vector<Primitive>&)>& consume) {
  std::vector<Primitive> out;
  out.reserve(512);
  auto flush = [&](bool always) {
    if (!out.empty() && (always || out.size() >= 256)) {
      consume(out);
      out.clear();
    }
  };
  const Switches& sw = list.sw;
  const QRect& clip = in.cull.isNull() ? in.clip : in.cull;
  // The margin grows with the rounded print factor and is never below kFigureMargin.
  const std::int64_t margin = kFigureMargin * std::max<std::int64_t>(1, CheckedRound(in.style.Druckfaktor).value_or(1));
  if (sw.ShowGitter) GridPrimitives(list, in, out);
  flush(true);
  if (sw.ShowKMQ) KilometreGridPrimitives(list, in, out);
  flush(true);
  // List order is newest first.
  if (sw.ShowBeob) {
    const auto& edges = list.Edges();
    // Walking from the back emits the oldest first and the newest last.
    for (std::size_t i = edges.size(); i-- > 0;) {
      if (SegmentNear(clip, edges[i], margin) && list.EdgeShown(edges[i])) EdgePrimitives(list, edges[i], in.style, out);
      flush(false);
    }
  }
  const auto& points = list.Points();
  for (std::size_t i = points.size(); i-- > 0;) {
    if (Near(clip, points[i].XO, points[i].YO, margin) && list.PointShown(points[i])) {
      PointPrimitives(list, points[i], in.style, out);
    }
    flush(false);
  }
  if (sw.ShowPktText) {
    const auto& texts = list.Texts();
    for (std::size_t i = texts.size(); i-- > 0;) {
      // The margin includes the text's absolute offsets, so a label placed far from its point is
      // still kept.
      if (Near(clip, texts[i].XO, texts[i].YO, margin + std::llabs(texts[i].XBiO) + std::llabs(texts[i].YBiO)) &&
          list.TextShown(texts[i])) {
        TextPrimitives(list, texts[i], in.style, out);
      }
      flush(false);
    }
  }
  flush(true);
  if (sw.ShowLegende) LegendPrimitives(list, in, out);
  flush(true);
  ResultPrimitives(list, in, out);
  flush(true);
  ScaleBarPrimitives(list, in, out);
  flush(true);
}

// Gathers every batch into one vector by moving each primitive.
std::vector<Primitive> BuildPicture(const Liste& list, const PictureInput& in) {
  std::vector<Primitive> all;
  BuildPicture(list, in, [&all](std::vector<Primitive>& batch) {
    for (Primitive& p : batch) all.push_back(std::move(p));
  });
  return all;
}

}  // namespace lota::kpx
