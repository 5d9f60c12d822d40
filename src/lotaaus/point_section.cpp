// The adjusted points: the point section of the listing with error ellipses, its summary and the
// close-points warnings, and the KooTABLE rows.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <Eigen/Eigenvalues>

#include "text/angle_format.h"
#include "text/encoding.h"
#include "text/number_format.h"
#include "text/text_file.h"
#include "lotaaus/driver.h"
#include "lotaaus/observation_sections.h"

namespace lota::aus {
namespace {

constexpr double kGonPerRadian = 200.0 / 3.14159265358979323846;

std::string Blank(int n) { return std::string(static_cast<std::size_t>(n), ' '); }


// Semi-axes (m) and bearing of the major axis (gon, from grid north) of the error ellipse of a
// point from the cofactors of its northing and easting and m0.
struct ErrorEllipse {
  double a = 0, b = 0, phi = 0;
};
ErrorEllipse EllipseOf(double qxx, double qyy, double qxy, double m0) {
  const double mean = 0.5 * (qxx + qyy);
  const double half = std::hypot(0.5 * (qxx - qyy), qxy);
  ErrorEllipse e;
  e.a = m0 * std::sqrt(std::max(mean + half, 0.0));
  e.b = m0 * std::sqrt(std::max(mean - half, 0.0));
  double phi = 0.5 * std::atan2(2.0 * qxy, qxx - qyy) * kGonPerRadian;
  if (phi < 0) phi += 200.0;
  e.phi = phi;
  return e;
}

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

}  // namespace

std::vector<AdjustedPoint> WritePointSection(Context& ctx, const std::vector<UnknownLine>& unknowns) {
  std::vector<AdjustedPoint> adjusted;
  auto& l = ctx.listing;
  const auto& p = ctx.params;
  const Kenndat& k = ctx.results.kenndat;
  const int t = p.network_type;
  const int per_point = k.CoordinatesPerPoint();
  const double m0 = ctx.results.m0;
  const bool ellipses = p.mode != kModeRobust;
  const bool x_first = p.point_order == 1;
  const auto& pts = ctx.points.Points();

  // Control points named in KPUNKTE.DAT are marked " KP".
  std::map<std::string, bool> control_points;
  {
    TextReader in;
    std::string line;
    if (in.Open(ctx.Resolve("KPUNKTE.DAT"))) {
      while (in.ReadLine(line)) {
        const std::string name(Trim(line.substr(0, std::min<std::size_t>(line.size(), 14))));
        if (!name.empty()) control_points[name] = true;
      }
    }
  }
  adjusted.resize(pts.size());

  // The changes are shown against the coordinates of the first pass.
  std::map<std::string, PunktTyp> first;
  for (const char* name : {"NPUNKTE.A", "FPUNKTE.A"}) {
    TextReader in;
    std::string line;
    if (!in.Open(ctx.Resolve(name))) continue;
    while (in.ReadLine(line)) {
      PunktTyp q;
      if (ParsePointFileLine(line, q)) first.emplace(q.P, q);
    }
  }

  ListingSection section;
  if (t == kNetHeight) {
    section.title = "Ausgeglichene Höhen und Höhenänderungen Höhenstatus" + PasStr(static_cast<long long>(p.height_status), 5) + " Seite ";
    section.heads = {" Nr. PUNKTNUMMER     NIV      Höhe       dH       mH", "                               (m)       (m)      (m)"};
    section.rule_length = 70;
  } else {
    section.title = "Ausgeglichene Koordinaten und Koordinatenänderungen Lagestatus" +
                    PasStr(static_cast<long long>(p.position_status), 5) + " Höhenstatus" +
                    PasStr(static_cast<long long>(p.height_status), 5) + "  Seite ";
    const std::string ell = ellipses ? (x_first ? "    B      A     PHI" : "    A      B     PHI") : "";
    const std::string ell_units = ellipses ? "   (m)    (m)   (gon)" : "";
    if (t == kNetGrid) {
      section.heads = {(x_first ? std::string(" Nr. PUNKTNUMMER     NIV         x           y         dx       dy      dxy")
                                : std::string(" Nr. PUNKTNUMMER     NIV         y           x         dy       dx      dxy")) +
                           (x_first ? "     mx     my     mxy" : "     my     mx     mxy") + ell,
                       "                                  (m)         (m)        (m)      (m)     (m)" +
                           std::string("    (m)     (m)    (m)") + ell_units};
      section.rule_length = 103 + (ellipses ? 21 : 0);
    } else if (t == kNetCartesian || t == kNetCartesianTrf) {
      section.heads = {" Nr. PUNKTNUMMER    NIV         X           Y          Z         dX       dY      dZ     dP" +
                           std::string("      mX     mY    mZ     mP") + (ellipses ? "     A      B      C" : ""),
                       "                               (m)         (m)        (m)       (m)      (m)     (m)     (m)    (m)" +
                           std::string("    (m)    (m)    (m)") + (ellipses ? "   (m)    (m)    (m)" : "")};
      section.rule_length = 122 + (ellipses ? 25 : 0);
    } else if (t == kNetGeographic || t == kNetMixedGeographic) {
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
  }
  auto sheet = [&] {
    ++section.sheet;
    SheetHeaderLines(ctx, section.title + PasStr(static_cast<long long>(section.sheet), 3));
    for (const auto& h : section.heads) l.Line(h);
    l.Line(std::string(static_cast<std::size_t>(section.rule_length), '='));
  };

  Max max_dh, max_mh, max_dxy, max_dy, max_dx, max_mxy, max_my, max_mx, max_dz, max_mz;
  int new_points = 0, good_new_points = 0;
  bool new_heading = false, fixed_heading = false;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const PunktTyp& pt = pts[i];
    const std::size_t u0 = i * static_cast<std::size_t>(per_point);
    auto q = [&](int c) { return u0 + static_cast<std::size_t>(c) < unknowns.size() ? unknowns[u0 + static_cast<std::size_t>(c)] : UnknownLine{}; };
    const auto it = first.find(pt.P);
    const PunktTyp& f = it != first.end() ? it->second : pt;
    if (section.sheet == 0 || l.SheetLines() > LinesPerSheet(ctx)) sheet();
    else if (i > 0 && i % 5 == 0) l.Line();
    if (!pt.Festpunkt && !new_heading) {
      l.Line(Blank(5) + "NEUPUNKTE");
      new_heading = true;
    }
    if (pt.Festpunkt && !fixed_heading) {
      l.Line(Blank(5) + "ANSCHLUSSPUNKTE");
      fixed_heading = true;
    }
    tables::PointRow row;
    row.ID = static_cast<std::int32_t>(i + 1);
    row.PKT = pt.P;
    row.NIV = pt.Niv;
    row.ST = FestpunktArtCode(pt.FestpunktArt);
    row.LS = p.position_status;
    row.UND = pt.UND;
    std::string line = PasStr(static_cast<long long>(i + 1), 4) + " " + PadRight(pt.P, 15);
    if (t == kNetHeight) {
      const double dh = pt.Z - f.Z;
      const double mh = m0 * std::sqrt(std::fabs(q(0).cofactor));
      line += PasStr(static_cast<long long>(pt.Niv), 5) + PasStr(pt.Z, 10, 3) + PasStr(dh, 10, 3) + PasStr(mh, 8, 3);
      max_dh.Update(dh, pt.P);
      max_mh.Update(mh, pt.P);
      row.H = pt.Z;
      row.dH = dh * 1000.0;
      row.mH = mh * 1000.0;
      adjusted[i].dz = dh;
      adjusted[i].mz = mh;
    } else {
      const double qx = std::fabs(q(0).cofactor), qy = std::fabs(q(1).cofactor);
      const double mx = m0 * std::sqrt(qx), my = m0 * std::sqrt(qy);
      const double mxy = std::hypot(mx, my);
      const ErrorEllipse e = EllipseOf(qx, qy, q(0).third, m0);
      const double dx = t == kNetGeographic || t == kNetMixedGeographic ? pt.dx : pt.X - f.X;
      const double dy = t == kNetGeographic || t == kNetMixedGeographic ? pt.dy : pt.Y - f.Y;
      const double dxy = std::hypot(dx, dy);
      const double y = pt.Y + p.y_offset, x = pt.X + p.x_offset;
      adjusted[i] = {dx, dy, 0.0, mx, my, 0.0, e.a, e.b, e.phi};
      if (per_point == 3) {
        adjusted[i].dz = pt.Z - f.Z;
        adjusted[i].mz = m0 * std::sqrt(std::fabs(q(2).cofactor));
      }
      const std::string ell = ellipses ? PasStr(e.a, 7, 3) + PasStr(e.b, 7, 3) + PasStr(e.phi, 7, 2) : "";
      auto pair = [&](double a, double b, int w, int d) {
        return x_first ? PasStr(b, w, d) + PasStr(a, w, d) : PasStr(a, w, d) + PasStr(b, w, d);
      };
      if (t == kNetGrid) {
        line += PasStr(static_cast<long long>(pt.Niv), 5) + pair(y, x, 12, 3) + pair(dy, dx, 9, 3) + PasStr(dxy, 9, 3) +
                pair(my, mx, 7, 3) + PasStr(mxy, 7, 3) + ell;
      } else if (t == kNetCartesian || t == kNetCartesianTrf) {
        const double mz = m0 * std::sqrt(std::fabs(q(2).cofactor));
        const double dz = pt.Z - f.Z;
        const double dp = std::sqrt(dx * dx + dy * dy + dz * dz);
        line += PasStr(static_cast<long long>(pt.Niv), 5) + PasStr(pt.X, 12, 3) + PasStr(pt.Y, 12, 3) + PasStr(pt.Z, 12, 3) +
                PasStr(dx, 8, 3) + PasStr(dy, 8, 3) + PasStr(dz, 8, 3) + PasStr(dp, 8, 3) + PasStr(mx, 7, 3) + PasStr(my, 7, 3) +
                PasStr(mz, 7, 3) + PasStr(std::sqrt(mx * mx + my * my + mz * mz), 7, 3);
        if (ellipses) {
          // Semi-axes of the error ellipsoid from the 3 × 3 cofactor block (X, Y, Z).
          Eigen::Matrix3d c;
          c << q(0).cofactor, q(0).third, q(2).third, q(0).third, q(1).cofactor, q(1).third, q(2).third, q(1).third,
              q(2).cofactor;
          const Eigen::Vector3d ev = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(c, Eigen::EigenvaluesOnly).eigenvalues();
          for (int a = 2; a >= 0; --a) {
            const double axis = m0 * std::sqrt(std::max(ev(a), 0.0));
            line += axis > 99.9 ? Blank(7) : PasStr(axis, 7, 3);
          }
        }
        max_dz.Update(dz, pt.P);
        max_mz.Update(mz, pt.P);
        row.H = pt.Z;
        row.dH = dz * 1000.0;
        row.mH = mz * 1000.0;
      } else {
        const bool geographic = t == kNetGeographic || t == kNetMixedGeographic;
        const double mz = per_point == 3 ? m0 * std::sqrt(std::fabs(q(2).cofactor)) : 0.0;
        const double dz = pt.Z - f.Z;
        if (geographic) {
          line += (t == kNetGeographic ? Blank(1) : PasStr(static_cast<long long>(pt.Niv), 5)) +
                  DegreesMinutesSecondsText(pt.Phi) + DegreesMinutesSecondsText(pt.Lam);
          if (t == kNetMixedGeographic) line += PasStr(pt.Z, 10, 3) + PasStr(pt.UND, 8, 3);
          line += PasStr(dx, 8, 3) + PasStr(dy, 8, 3) + (t == kNetMixedGeographic ? PasStr(dz, 8, 3) : "") +
                  PasStr(dxy, 8, 3) + PasStr(mx, 7, 3) + PasStr(my, 7, 3) +
                  (t == kNetMixedGeographic ? PasStr(mz, 8, 3) : "") + PasStr(mxy, 7, 3) + ell;
        } else {
          line += PasStr(static_cast<long long>(pt.Niv), 5) + pair(y, x, 12, 3) + PasStr(pt.Z, 10, 3) +
                  PasStr(pt.UND, 8, 3) + pair(dy, dx, 8, 3) + PasStr(dz, 8, 3) + PasStr(dxy, 8, 3) + pair(my, mx, 7, 3) +
                  PasStr(mz, 8, 3) + PasStr(mxy, 7, 3) + ell;
        }
        if (per_point == 3) {
          max_dh.Update(dz, pt.P);
          max_mh.Update(mz, pt.P);
        }
        row.H = pt.Z;
        row.dH = dz * 1000.0;
        row.mH = mz * 1000.0;
      }
      max_dxy.Update(dxy, pt.P);
      max_dy.Update(dy, pt.P);
      max_dx.Update(dx, pt.P);
      max_mxy.Update(mxy, pt.P);
      max_my.Update(my, pt.P);
      max_mx.Update(mx, pt.P);
      if (!pt.Festpunkt) {
        ++new_points;
        if (mxy <= 0.02) ++good_new_points;
      }
      row.X = x;
      row.Y = y;
      row.dX = dx * 1000.0;
      row.dY = dy * 1000.0;
      row.dP = dxy * 1000.0;
      row.mX = mx * 1000.0;
      row.mY = my * 1000.0;
      row.mL = mxy * 1000.0;
      row.A = e.a * 1000.0;
      row.B = e.b * 1000.0;
      row.Phi = e.phi;
    }
    if (control_points.count(pt.P)) line += " KP";
    l.Line(line);
    if (t == kNetHeight) {
      const HeightLevels& h = i < ctx.previous_levels.size() ? ctx.previous_levels[i] : HeightLevels{};
      for (int e = 0; e < h.count; ++e) {
        if (h.level[static_cast<std::size_t>(e)] == pt.Niv) continue;
        l.Line(Blank(5) + PadRight(pt.P, 15) + PasStr(static_cast<long long>(h.level[static_cast<std::size_t>(e)]), 5) +
               PasStr(h.height[static_cast<std::size_t>(e)], 10, 3));
      }
    }
    ctx.StoreRow(row);
  }

  // Summary.
  l.Line();
  auto max_line = [&](const char* label, const Max& m) {
    l.Line(std::string(label) + PasStr(m.value, 8, 3) + " bei " + m.at);
  };
  const bool three_d = t == kNetCartesian || t == kNetCartesianTrf;
  const bool geographic = t == kNetGeographic || t == kNetMixedGeographic;
  if (t == kNetHeight) {
    max_line("Max. dH  :", max_dh);
    max_line("Max. mH  :", max_mh);
  } else if (three_d) {
    max_line("Max. dP :", max_dxy);
    max_line("Max. dY :", max_dy);
    max_line("Max. dX :", max_dx);
    max_line("Max. dZ :", max_dz);
    max_line("Max. mP :", max_mxy);
    max_line("Max. mY :", max_my);
    max_line("Max. mX :", max_mx);
    max_line("Max. mZ :", max_mz);
  } else if (geographic) {
    max_line("Max. dBL :", max_dxy);
    max_line("Max. dB  :", max_dx);
    max_line("Max. dL  :", max_dy);
    max_line("Max. mBL :", max_mxy);
    max_line("Max. mB  :", max_mx);
    max_line("Max. mL  :", max_my);
  } else {
    if (per_point == 3) {
      max_line("Max. dH  :", max_dh);
      max_line("Max. mH  :", max_mh);
    }
    max_line("Max. dxy :", max_dxy);
    max_line("Max. dy  :", max_dy);
    max_line("Max. dx  :", max_dx);
    max_line("Max. mxy :", max_mxy);
    max_line("Max. my  :", max_my);
    max_line("Max. mx  :", max_mx);
  }
  if (new_points > 0 && t != kNetHeight) {
    l.Line(Format("mxy<=0.02 bei %4d Punkten = %4.1f", {good_new_points, 100.0 * good_new_points / new_points}) + "%");
  }
  // Points closer than the minimum point distance.
  if (t == kNetGrid || t == kNetMixedGrid || t == kNetGeographic || t == kNetMixedGeographic || t == kNetMixedEllipsoidal) {
    for (const ClosePair& c : ClosePointPairs(pts, p.min_point_distance)) {
      if (l.SheetLines() > LinesPerSheet(ctx)) sheet();
      l.Line("Warnung: Distanz " + PadRight(pts[c.first].P, 14) + " - " + PadRight(pts[c.second].P, 14) + " = " +
             PasStr(c.distance, 8, 3) + " m");
    }
  }
  return adjusted;
}

}  // namespace lota::aus
