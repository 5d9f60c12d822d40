// The adjusted points: the point section of the listing with error ellipses, its summary and the
// close-points warnings, and the KooTABLE rows.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>

#include <Eigen/Eigenvalues>

#include "text/angle_format.h"
#include "text/encoding.h"
#include "text/number_format.h"
#include "text/text_file.h"
#include "lotaaus/driver.h"
#include "lotaaus/observation_sections.h"
#include "lotaaus/points.h"

namespace lota::aus {
namespace {

// 200 gon equal π radians.
constexpr double kGonPerRadian = 200.0 / 3.14159265358979323846;

std::string Blank(int n) { return std::string(static_cast<std::size_t>(n), ' '); }


// Semi-axes (m) and bearing of the major axis (gon, from grid north) of the error ellipse of a
// point from the cofactors of its northing and easting and m0.
struct ErrorEllipse {
  double a = 0, b = 0, phi = 0;
};
// The eigenvalues of the 2×2 cofactor block are mean ± half, and m0 times their square roots gives
// a and b. For example, qxx 4, qyy 1, qxy 0 give mean 2.5 and half 1.5, so the eigenvalues are 4
// and 1. With m0 1 that yields a 2, b 1, phi 0.
ErrorEllipse EllipseOf(double qxx, double qyy, double qxy, double m0) {
  const double mean = 0.5 * (qxx + qyy);
  const double half = std::hypot(0.5 * (qxx - qyy), qxy);
  ErrorEllipse e;
  // Clamping at zero keeps a slightly negative eigenvalue from rounding out of reaching sqrt.
  e.a = m0 * std::sqrt(std::max(mean + half, 0.0));
  e.b = m0 * std::sqrt(std::max(mean - half, 0.0));
  // The bearing is half the doubled-angle atan2, in gon. For example, qxx equal to qyy with qxy >
  // 0 gives 50 gon. Negative results get 200 gon added, so phi lies in [0, 200).
  double phi = 0.5 * std::atan2(2.0 * qxy, qxx - qyy) * kGonPerRadian;
  if (phi < 0) phi += 200.0;
  e.phi = phi;
  return e;
}

// Keeps the largest absolute value and the name it came from. Because the test is >=, a tie goes
// to the later name. If every value is zero, the last name is kept with value 0.
struct Max {
  double value = 0;
  std::string at;
  void Update(double x, const std::string& name) {
    if (std::fabs(x) >= value) {
      value = std::fabs(x);
      at = name;
    }
  }
};

bool IsGeographic(int t) { return t == kNetGeographic || t == kNetMixedGeographic; }
bool IsCartesian(int t) { return t == kNetCartesian || t == kNetCartesianTrf; }

// The points named in KPUNKTE.DAT (first 14 characters of a line), marked " KP" in the listing.
std::set<std::string> ReadControlPointNames(const Context& ctx) {
  // A missing KPUNKTE.DAT gives an empty set, so no point is marked.
  std::set<std::string> names;
  TextReader in;
  std::string line;
  if (in.Open(ctx.Resolve("KPUNKTE.DAT"))) {
    while (in.ReadLine(line)) {
      // Lines shorter than 14 characters are taken whole.
      const std::string name(Trim(line.substr(0, std::min<std::size_t>(line.size(), 14))));
      if (!name.empty()) names.insert(name);
    }
  }
  return names;
}

// Title, column heads and rule of the point section for the network type.
ListingSection MakePointSection(const Context& ctx) {
  const auto& p = ctx.params;
  const int t = p.network_type;
  const bool ellipses = p.mode != kModeRobust;
  const bool x_first = p.point_order == 1;
  ListingSection section;
  if (t == kNetHeight) {
    // The title ends in " Seite " so that NewPointSheet can append the sheet number.
    section.title = "Ausgeglichene Höhen und Höhenänderungen Höhenstatus" + PasStr(static_cast<long long>(p.height_status), 5) + " Seite ";
    section.heads = {" Nr. PUNKTNUMMER     NIV      Höhe       dH       mH", "                               (m)       (m)      (m)"};
    section.rule_length = 70;
    return section;
  }
  section.title = "Ausgeglichene Koordinaten und Koordinatenänderungen Lagestatus" +
                  PasStr(static_cast<long long>(p.position_status), 5) + " Höhenstatus" +
                  PasStr(static_cast<long long>(p.height_status), 5) + "  Seite ";
  // Robust mode drops the ellipse heads.
  const std::string ell = ellipses ? (x_first ? "    B      A     PHI" : "    A      B     PHI") : "";
  const std::string ell_units = ellipses ? "   (m)    (m)   (gon)" : "";
  if (t == kNetGrid) {
    section.heads = {(x_first ? std::string(" Nr. PUNKTNUMMER     NIV         x           y         dx       dy      dxy")
                              : std::string(" Nr. PUNKTNUMMER     NIV         y           x         dy       dx      dxy")) +
                         (x_first ? "     mx     my     mxy" : "     my     mx     mxy") + ell,
                     "                                  (m)         (m)        (m)      (m)     (m)" +
                         std::string("    (m)     (m)    (m)") + ell_units};
    // The 21 extra columns are the three 7-column figures that ell() appends.
    section.rule_length = 103 + (ellipses ? 21 : 0);
  } else if (IsCartesian(t)) {
    section.heads = {" Nr. PUNKTNUMMER    NIV         X           Y          Z         dX       dY      dZ     dP" +
                         std::string("      mX     mY    mZ     mP") + (ellipses ? "     A      B      C" : ""),
                     "                               (m)         (m)        (m)       (m)      (m)     (m)     (m)    (m)" +
                         std::string("    (m)    (m)    (m)") + (ellipses ? "   (m)    (m)    (m)" : "")};
    section.rule_length = 122 + (ellipses ? 25 : 0);
  } else if (IsGeographic(t)) {
    section.heads = {" Nr. PUNKTNUMMER      NIV      B               L              Höhe     UND     dB       dL     dH" +
                         std::string("      dLB      mB     mL     mH    mLage") + (ellipses ? "    B      A     PHI" : ""),
                     "                          (°  `  \")        (°  `  \")           (m)     (m)     (m)      (m)    (m)" +
                         std::string("     (m)     (m)    (m)    (m)     (m)") + (ellipses ? "    (m)    (m)   (gon)" : "")};
    section.rule_length = 137 + (ellipses ? 21 : 0);
  } else {
    section.heads = {(x_first ? std::string(" Nr. PUNKTNUMMER      NIV        x           y       Höhe    UND      dx       dy      dH     dxy")
                              : std::string(" Nr. PUNKTNUMMER      NIV        y           x       Höhe    UND      dy       dx      dH     dxy")) +
                         (x_first ? "     mx     my      mH     mxy" : "     my     mx      mH     mxy") + ell,
                     "                                (m)         (m)       (m)    (m)      (m)      (m)     (m)    (m)" +
                         std::string("    (m)     (m)     (m)    (m)") + ell_units};
    section.rule_length = 128 + (ellipses ? 21 : 0);
  }
  return section;
}

// What the adjustment gives one point, in metres (ellipse bearing in gon): the plain record that
// the listing line, the table row, the point files and the maxima are made from.
struct PointResult {
  // y and x are what the listing, the table row and the point files print for the grid types.
  double y = 0, x = 0;            // adjusted grid coordinates with the offsets
  double dx = 0, dy = 0, dz = 0;  // changes against the first pass (height network: dz = dH)
  double dxy = 0, dp = 0;         // position change; spatial change (cartesian networks)
  double mx = 0, my = 0, mz = 0, mxy = 0;
  ErrorEllipse ellipse;
  std::array<double, 3> axes{};   // semi-axes of the error ellipsoid (cartesian networks)
};

// The figures of point pt (index i) from its unknowns' cofactors and its first-pass coordinates f.
PointResult ComputePoint(const Context& ctx, const std::vector<UnknownLine>& unknowns, std::size_t i,
                         const PunktTyp& pt, const FirstPassPoints::Coordinates& f) {
  // Each point owns per_point consecutive unknowns, starting at i * per_point. With 2 per point,
  // point 3 uses unknowns 6 and 7.
  const auto& p = ctx.params;
  const int t = p.network_type;
  const int per_point = ctx.results.kenndat.CoordinatesPerPoint();
  const double m0 = ctx.results.m0;
  const std::size_t u0 = i * static_cast<std::size_t>(per_point);
  // An index past the end gives a default UnknownLine, so missing unknowns yield that default's
  // figures rather than a read out of range.
  auto q = [&](int c) { return u0 + static_cast<std::size_t>(c) < unknowns.size() ? unknowns[u0 + static_cast<std::size_t>(c)] : UnknownLine{}; };
  PointResult r;
  if (t == kNetHeight) {
    r.dz = pt.Z - f.Z;
    // The cofactor is taken as an absolute value before the square root.
    r.mz = m0 * std::sqrt(std::fabs(q(0).cofactor));
    return r;
  }
  // q(0) belongs to x and q(1) to y. q(0).third serves as their covariance term in the ellipse.
  const double qx = std::fabs(q(0).cofactor), qy = std::fabs(q(1).cofactor);
  r.mx = m0 * std::sqrt(qx);
  r.my = m0 * std::sqrt(qy);
  r.mxy = std::hypot(r.mx, r.my);
  r.ellipse = EllipseOf(qx, qy, q(0).third, m0);
  // Geographic networks take the changes stored on the point. The other types take the difference
  // to the first pass.
  r.dx = IsGeographic(t) ? pt.dx : pt.X - f.X;
  r.dy = IsGeographic(t) ? pt.dy : pt.Y - f.Y;
  r.dz = pt.Z - f.Z;
  r.dxy = std::hypot(r.dx, r.dy);
  r.dp = std::sqrt(r.dx * r.dx + r.dy * r.dy + r.dz * r.dz);
  r.y = pt.Y + p.y_offset;
  r.x = pt.X + p.x_offset;
  // mz is computed only with three unknowns per point or in cartesian networks. Otherwise it stays
  // 0.
  if (per_point == 3 || IsCartesian(t)) r.mz = m0 * std::sqrt(std::fabs(q(2).cofactor));
  if (IsCartesian(t) && p.mode != kModeRobust) {
    // Semi-axes of the error ellipsoid from the 3 × 3 cofactor block (X, Y, Z), largest first.
    Eigen::Matrix3d c;
    // The symmetric block uses q(0).third for X-Y, q(1).third for Y-Z and q(2).third for X-Z.
    c << q(0).cofactor, q(0).third, q(2).third, q(0).third, q(1).cofactor, q(1).third, q(2).third, q(1).third,
        q(2).cofactor;
    const Eigen::Vector3d ev = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(c, Eigen::EigenvaluesOnly).eigenvalues();
    // Eigen returns the eigenvalues in ascending order, so reading from index 2 down puts the
    // largest axis first. For example, eigenvalues 1, 4, 9 with m0 1 give axes 3, 2, 1.
    for (int a = 2; a >= 0; --a) r.axes[static_cast<std::size_t>(2 - a)] = m0 * std::sqrt(std::max(ev(a), 0.0));
  }
  return r;
}

// What the point files take from a point's figures.
AdjustedPoint AdjustedOf(const Context& ctx, const PointResult& r) {
  // Height networks fill only the height change and its standard deviation.
  if (ctx.params.network_type == kNetHeight) return {0.0, 0.0, r.dz, 0.0, 0.0, r.mz, 0.0, 0.0, 0.0};
  AdjustedPoint a{r.dx, r.dy, 0.0, r.mx, r.my, 0.0, r.ellipse.a, r.ellipse.b, r.ellipse.phi};
  // dz and mz are passed on only when each point has three unknowns.
  if (ctx.results.kenndat.CoordinatesPerPoint() == 3) {
    a.dz = r.dz;
    a.mz = r.mz;
  }
  return a;
}

// The listing line of point pt (running number i + 1) for the network type, appended to `line`.
void AppendPointLine(std::string& line, const Context& ctx, std::size_t i, const PunktTyp& pt, const PointResult& r) {
  const auto& p = ctx.params;
  const int t = p.network_type;
  const bool ellipses = p.mode != kModeRobust;
  const bool x_first = p.point_order == 1;
  // The running number takes 4 columns and is followed by a space.
  AppendPasStr(line, static_cast<long long>(i + 1), 4);
  line += ' ';
  AppendPadRight(line, pt.P, 15);
  auto niv = [&] { AppendPasStr(line, static_cast<long long>(pt.Niv), 5); };
  auto num = [&](double x, int w, int d) { AppendPasStr(line, x, w, d); };
  // pair is always called with the y value first. With point_order 1 it prints the second argument
  // first, so x comes before y.
  auto pair = [&](double a, double b, int w, int d) {
    num(x_first ? b : a, w, d);
    num(x_first ? a : b, w, d);
  };
  auto ell = [&] {
    if (!ellipses) return;
    const ErrorEllipse& e = r.ellipse;
    num(e.a, 7, 3);
    num(e.b, 7, 3);
    num(e.phi, 7, 2);
  };
  if (t == kNetHeight) {
    niv();
    num(pt.Z, 10, 3);
    num(r.dz, 10, 3);
    num(r.mz, 8, 3);
    return;
  }
  if (t == kNetGrid) {
    niv();
    pair(r.y, r.x, 12, 3);
    pair(r.dy, r.dx, 9, 3);
    num(r.dxy, 9, 3);
    pair(r.my, r.mx, 7, 3);
    num(r.mxy, 7, 3);
    ell();
    return;
  }
  if (IsCartesian(t)) {
    niv();
    num(pt.X, 12, 3);
    num(pt.Y, 12, 3);
    num(pt.Z, 12, 3);
    num(r.dx, 8, 3);
    num(r.dy, 8, 3);
    num(r.dz, 8, 3);
    num(r.dp, 8, 3);
    num(r.mx, 7, 3);
    num(r.my, 7, 3);
    num(r.mz, 7, 3);
    num(std::sqrt(r.mx * r.mx + r.my * r.my + r.mz * r.mz), 7, 3);
    if (ellipses) {
      for (double axis : r.axes) {
        // Axes over 99.9 m are left as 7 blanks, which keeps the columns aligned.
        if (axis > 99.9) line.append(7, ' ');
        else num(axis, 7, 3);
      }
    }
    return;
  }
  if (IsGeographic(t)) {
    const bool mixed = t == kNetMixedGeographic;
    // The plain geographic network has no Niv, so one space stands in its place.
    if (mixed) niv();
    else line += ' ';
    line += DegreesMinutesSecondsText(pt.Phi);
    line += DegreesMinutesSecondsText(pt.Lam);
    if (mixed) {
      num(pt.Z, 10, 3);
      num(pt.UND, 8, 3);
    }
    num(r.dx, 8, 3);
    num(r.dy, 8, 3);
    if (mixed) num(r.dz, 8, 3);
    num(r.dxy, 8, 3);
    num(r.mx, 7, 3);
    num(r.my, 7, 3);
    if (mixed) num(r.mz, 8, 3);
    num(r.mxy, 7, 3);
    ell();
    return;
  }
  // The remaining types (mixed grid and mixed ellipsoidal) print height and UND after the
  // position.
  niv();
  pair(r.y, r.x, 12, 3);
  num(pt.Z, 10, 3);
  num(pt.UND, 8, 3);
  pair(r.dy, r.dx, 8, 3);
  num(r.dz, 8, 3);
  num(r.dxy, 8, 3);
  pair(r.my, r.mx, 7, 3);
  num(r.mz, 8, 3);
  num(r.mxy, 7, 3);
  ell();
}

// The KooTABLE row of point pt (index i); lengths in mm.
tables::PointRow PointRowOf(const Context& ctx, std::size_t i, const PunktTyp& pt, const PointResult& r) {
  // Changes and standard deviations are stored in mm. Coordinates, heights and Phi keep their
  // units.
  const int t = ctx.params.network_type;
  tables::PointRow row;
  row.ID = static_cast<std::int32_t>(i + 1);
  row.PKT = pt.P;
  row.NIV = pt.Niv;
  row.ST = FestpunktArtCode(pt.FestpunktArt);
  row.LS = ctx.params.position_status;
  row.UND = pt.UND;
  // Grid networks leave H, dH and mH unset.
  if (t != kNetGrid) {
    row.H = pt.Z;
    row.dH = r.dz * 1000.0;
    row.mH = r.mz * 1000.0;
  }
  if (t == kNetHeight) return row;
  row.X = r.x;
  row.Y = r.y;
  row.dX = r.dx * 1000.0;
  row.dY = r.dy * 1000.0;
  row.dP = r.dxy * 1000.0;
  row.mX = r.mx * 1000.0;
  row.mY = r.my * 1000.0;
  row.mL = r.mxy * 1000.0;
  row.A = r.ellipse.a * 1000.0;
  row.B = r.ellipse.b * 1000.0;
  row.Phi = r.ellipse.phi;
  return row;
}

// The maxima of the section and the share of well determined new points.
struct PointMaxima {
  Max dh, mh, dxy, dy, dx, mxy, my, mx, dz, mz;
  int new_points = 0, good_new_points = 0;

  // Cartesian networks count their height figures into dz and mz. Mixed networks with three
  // unknowns per point count them into dh and mh.
  void Account(const Context& ctx, const PunktTyp& pt, const PointResult& r) {
    const int t = ctx.params.network_type;
    if (t == kNetHeight) {
      dh.Update(r.dz, pt.P);
      mh.Update(r.mz, pt.P);
      return;
    }
    if (IsCartesian(t)) {
      dz.Update(r.dz, pt.P);
      mz.Update(r.mz, pt.P);
    } else if (t != kNetGrid && ctx.results.kenndat.CoordinatesPerPoint() == 3) {
      dh.Update(r.dz, pt.P);
      mh.Update(r.mz, pt.P);
    }
    dxy.Update(r.dxy, pt.P);
    dy.Update(r.dy, pt.P);
    dx.Update(r.dx, pt.P);
    mxy.Update(r.mxy, pt.P);
    my.Update(r.my, pt.P);
    mx.Update(r.mx, pt.P);
    // A new point counts as well determined when mxy is at most 0.02 m.
    if (!pt.Festpunkt) {
      ++new_points;
      if (r.mxy <= 0.02) ++good_new_points;
    }
  }
};

// The point's further height levels (height networks), one line each.
void WriteHeightLevels(Context& ctx, std::size_t i, const PunktTyp& pt) {
  const std::vector<HeightLevels>& levels = PreviousLevels(ctx);
  // Points beyond the stored levels get an empty HeightLevels, so nothing is written for them.
  const HeightLevels& h = i < levels.size() ? levels[i] : HeightLevels{};
  for (int e = 0; e < h.count; ++e) {
    if (h.level[static_cast<std::size_t>(e)] == pt.Niv) continue;
    ctx.listing.Line(Blank(5) + PadRight(pt.P, 15) + PasStr(static_cast<long long>(h.level[static_cast<std::size_t>(e)]), 5) +
                     PasStr(h.height[static_cast<std::size_t>(e)], 10, 3));
  }
}

// The maxima after the last point, and the share of new points with mxy ≤ 2 cm.
void WritePointSummary(Context& ctx, const PointMaxima& m) {
  auto& l = ctx.listing;
  const int t = ctx.params.network_type;
  // A blank line separates the maxima from the last point line.
  l.Line();
  auto max_line = [&](const char* label, const Max& x) {
    l.Line(std::string(label) + PasStr(x.value, 8, 3) + " bei " + x.at);
  };
  if (t == kNetHeight) {
    max_line("Max. dH  :", m.dh);
    max_line("Max. mH  :", m.mh);
  } else if (IsCartesian(t)) {
    max_line("Max. dP :", m.dxy);
    max_line("Max. dY :", m.dy);
    max_line("Max. dX :", m.dx);
    max_line("Max. dZ :", m.dz);
    max_line("Max. mP :", m.mxy);
    max_line("Max. mY :", m.my);
    max_line("Max. mX :", m.mx);
    max_line("Max. mZ :", m.mz);
  } else if (IsGeographic(t)) {
    // In geographic networks, dB is taken from dx and dL from dy, and likewise for mB and mL.
    max_line("Max. dBL :", m.dxy);
    max_line("Max. dB  :", m.dx);
    max_line("Max. dL  :", m.dy);
    max_line("Max. mBL :", m.mxy);
    max_line("Max. mB  :", m.mx);
    max_line("Max. mL  :", m.my);
  } else {
    if (ctx.results.kenndat.CoordinatesPerPoint() == 3) {
      max_line("Max. dH  :", m.dh);
      max_line("Max. mH  :", m.mh);
    }
    max_line("Max. dxy :", m.dxy);
    max_line("Max. dy  :", m.dy);
    max_line("Max. dx  :", m.dx);
    max_line("Max. mxy :", m.mxy);
    max_line("Max. my  :", m.my);
    max_line("Max. mx  :", m.mx);
  }
  // The share is skipped for height networks and when there are no new points, which avoids
  // dividing by zero. For example, 15 good points out of 20 new ones prints 75.0%.
  if (m.new_points > 0 && t != kNetHeight) {
    l.Line(Format("mxy<=0.02 bei %4d Punkten = %4.1f", {m.good_new_points, 100.0 * m.good_new_points / m.new_points}) +
           "%");
  }
}

// Opens the next sheet: the sheet header with the title and sheet number, then the column heads,
// then a rule of the section's length.
void NewPointSheet(Context& ctx, ListingSection& section) {
  ++section.sheet;
  SheetHeaderLines(ctx, section.title + PasStr(static_cast<long long>(section.sheet), 3));
  for (const auto& h : section.heads) ctx.listing.Line(h);
  ctx.listing.Line(std::string(static_cast<std::size_t>(section.rule_length), '='));
}

// Points closer than the minimum point distance (position networks).
void WriteClosePoints(Context& ctx, ListingSection& section) {
  const int t = ctx.params.network_type;
  // Only position networks get the close-points warnings.
  if (t != kNetGrid && t != kNetMixedGrid && !IsGeographic(t) && t != kNetMixedEllipsoidal) return;
  const auto& pts = ctx.points.Points();
  const ClosePairs close = ClosePointPairs(pts, ctx.params.min_point_distance);
  for (const ClosePair& c : close.listed) {
    // The page check comes before each warning, so warnings that spill over continue on a new
    // sheet that repeats the point heads.
    if (ctx.listing.SheetLines() > LinesPerSheet(ctx)) NewPointSheet(ctx, section);
    ctx.listing.Line("Warnung: Distanz " + PadRight(pts[c.first].P, 14) + " - " + PadRight(pts[c.second].P, 14) +
                     " = " + PasStr(c.distance, 8, 3) + " m");
  }
  // The further-pairs line is written only when FurtherClosePairsLine returns text.
  if (const std::string rest = FurtherClosePairsLine(close); !rest.empty()) {
    if (ctx.listing.SheetLines() > LinesPerSheet(ctx)) NewPointSheet(ctx, section);
    ctx.listing.Line(rest);
  }
}

}  // namespace

// Writes one listing line and one stored table row per point, in list order. Returns the figures
// the point files are written from, one per point.
std::vector<AdjustedPoint> WritePointSection(Context& ctx, const std::vector<UnknownLine>& unknowns) {
  auto& l = ctx.listing;
  const auto& pts = ctx.points.Points();
  const std::set<std::string> control_points = ReadControlPointNames(ctx);
  const FirstPassPoints& first = FirstPassCoordinates(ctx);
  ListingSection section = MakePointSection(ctx);
  std::vector<AdjustedPoint> adjusted(pts.size());
  PointMaxima maxima;
  bool new_heading = false, fixed_heading = false;
  std::string line;
  line.reserve(256);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const PunktTyp& pt = pts[i];
    // The point's first-pass coordinates are looked up through Find. A point absent from the first
    // pass is compared with itself, so its changes are zero.
    const long at = ctx.points.Find(pt.P);
    const bool in_first = at >= 0 && first.found[static_cast<std::size_t>(at)];
    const PointResult r = ComputePoint(ctx, unknowns, i, pt,
                                       in_first ? first.coordinates[static_cast<std::size_t>(at)]
                                                : FirstPassPoints::Coordinates{pt.X, pt.Y, pt.Z});
    adjusted[i] = AdjustedOf(ctx, r);
    maxima.Account(ctx, pt, r);

    // The first point opens sheet 1. Otherwise a full sheet starts a new one, and a blank line
    // goes before every fifth point, at indices 5, 10 and so on.
    if (section.sheet == 0 || l.SheetLines() > LinesPerSheet(ctx)) NewPointSheet(ctx, section);
    else if (i > 0 && i % 5 == 0) l.Line();
    // Each heading is printed once, at the first new point and at the first fixed point. A heading
    // appears again only if the list order switches back.
    if (!pt.Festpunkt && !new_heading) {
      l.Line(Blank(5) + "NEUPUNKTE");
      new_heading = true;
    }
    if (pt.Festpunkt && !fixed_heading) {
      l.Line(Blank(5) + "ANSCHLUSSPUNKTE");
      fixed_heading = true;
    }
    line.clear();
    AppendPointLine(line, ctx, i, pt, r);
    if (control_points.count(pt.P)) line += " KP";
    l.Line(line);
    // Further height levels follow their point's line before the next point is written.
    if (ctx.params.network_type == kNetHeight) WriteHeightLevels(ctx, i, pt);
    ctx.StoreRow(PointRowOf(ctx, i, pt, r));
  }
  // The summary and close-pair warnings come after the last point, on the section's current sheet.
  WritePointSummary(ctx, maxima);
  WriteClosePoints(ctx, section);
  return adjusted;
}

}  // namespace lota::aus
