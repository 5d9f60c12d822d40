// Imported GPS points after the adjustment: a mixed grid network (type 3) built from known
// coordinates with GPS vectors, height differences and "$KV" points run through the chain. The
// section must list three lines per point with finite figures, the table one row per point, and
// the statistics sheet must still account for every redundancy number.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <regex>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chain_runs.h"
#include "geodesy/ellipsoid.h"
#include "geodesy/geocentric.h"
#include "text/number_format.h"
#include "geodesy/transverse_mercator.h"
#include "tables/result_tables.h"
#include "test_project.h"

namespace lota::aus {
namespace {

using lota::ein::testing::TestProject;
using testing::Chain;
using testing::RunIn;
using testing::StatisticsSheet;

constexpr int kSide = 4;

std::string Num(const std::string& n) { return n + std::string(15 - n.size(), ' '); }
std::string Name(int i) { return "P" + std::to_string(i + 1); }
bool Corner(int i) {
  const int r = i / kSide, c = i % kSide;
  return (r == 0 || r == kSide - 1) && (c == 0 || c == kSide - 1);
}

class GpsPoints : public ::testing::Test {
 protected:
  void SetUp() override {
  }
  std::mt19937 rng{815};
  double Noise(double sigma) { return std::normal_distribution<double>(0.0, sigma)(rng); }

  // A 4 × 4 grid of points, the corners fixed, vectors and height differences between
  // neighbours, and "$KV" records for the points named in `gps`, observed with noise of 5 mm
  // (`gross` is added to the Z of the first of them). `extra` records go before "$$$".
  // `mode_line` replaces the "$NT" record; `lonely` adds a new point Q1 that only its own "$KV"
  // record determines.
  std::vector<std::string> Network(const std::vector<int>& gps, double gross = 0.0,
                                   const std::string& mode_line = "$NT 3 0 0 1 1 0", bool lonely = false) {
    const Ellipsoid e = EllipsoidRecord(6, 50.0);
    const int n = kSide * kSide;
    std::vector<double>& y = y_;
    std::vector<double>& x = x_;
    std::vector<double> h(n);
    y.assign(n, 0.0);
    x.assign(n, 0.0);
    xyz_.assign(n, {});
    for (int i = 0; i < n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      y[k] = 3500000 + 400.0 * (i % kSide) + Noise(20);
      x[k] = 5540000 + 400.0 * (i / kSide) + Noise(20);
      h[k] = 200 + Noise(10);
      const GeographicPoint g = GridToGeographic(Projection::kGaussKrueger, x[k], y[k], e);
      xyz_[k] = GeographicToCartesian(g.latitude, g.longitude, h[k], e);
    }
    std::vector<std::string> c = {"$RD 0 65", mode_line, "$EL 6 50.0", "$KS 9 0", "$MH 2 0.002 0 0 0 0"};
    for (int i = 0; i < n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      const double off = Corner(i) ? 0.0 : 0.05;
      c.push_back(std::string(Corner(i) ? "$FP " : "$NP ") + Num(Name(i)) + "0 " + PasStr(y[k] + off, 0, 4) + " " +
                  PasStr(x[k] - off, 0, 4) + " " + PasStr(h[k] + off, 0, 4) + " 0 0 0 0 0");
    }
    CartesianPoint q1{};
    if (lonely) {
      const double qy = 3500200.0, qx = 5540200.0, qh = 205.0;
      const GeographicPoint g = GridToGeographic(Projection::kGaussKrueger, qx, qy, e);
      q1 = GeographicToCartesian(g.latitude, g.longitude, qh, e);
      c.push_back("$NP " + Num("Q1") + "0 " + PasStr(qy + 0.05, 0, 4) + " " + PasStr(qx - 0.05, 0, 4) + " " +
                  PasStr(qh, 0, 4) + " 0 0 0 0 0");
    }
    std::vector<std::pair<int, int>> lines;
    for (int i = 0; i < n; ++i) {
      if (i % kSide + 1 < kSide) lines.push_back({i, i + 1});
      if (i / kSide + 1 < kSide) lines.push_back({i, i + kSide});
    }
    int session = 0;
    for (auto [a, b] : lines) {
      const auto& p = xyz_[static_cast<std::size_t>(a)];
      const auto& q = xyz_[static_cast<std::size_t>(b)];
      c.push_back("$SH " + std::to_string(++session) + " 1 Session");
      c.push_back("$SV " + std::to_string(session) + " 0 " + Name(a) + " " + Name(b) + " 0 0 " +
                  PasStr(q.x - p.x + Noise(0.003), 0, 4) + " " + PasStr(q.y - p.y + Noise(0.003), 0, 4) + " " +
                  PasStr(q.z - p.z + Noise(0.003), 0, 4) + " 0.003 1 0.003 1 0.003 1");
      c.push_back("$SQ 0 1 0.000009");
      c.push_back("$SQ 0 2 0.000002 0.000009");
      c.push_back("$SQ 0 3 0.000001 0.000002 0.000009");
    }
    for (auto [a, b] : lines) {
      c.push_back("$DH " + Num(Name(a)) + Num(Name(b)) + "0 0 " +
                  PasStr(h[static_cast<std::size_t>(b)] - h[static_cast<std::size_t>(a)] + Noise(0.002), 0, 5) +
                  " 1 1");
    }
    bool first = true;
    for (std::size_t k = 0; k < gps.size(); ++k) {
      const int i = gps[k];
      const CartesianPoint p = measure_ ? measure_(k, xyz_[static_cast<std::size_t>(i)]) : xyz_[static_cast<std::size_t>(i)];
      c.push_back("$KV " + Name(i) + " 0 " + PasStr(p.x + Noise(0.005), 0, 4) + " " + PasStr(p.y + Noise(0.005), 0, 4) +
                  " " + PasStr(p.z + Noise(0.005) + (first ? gross : 0.0), 0, 4) +
                  " 0.005 1 0 0 1 0 1 1 12.03.2001 14:30 GNSS");
      first = false;
    }
    if (lonely) {
      c.push_back("$KV Q1 0 " + PasStr(q1.x, 0, 4) + " " + PasStr(q1.y, 0, 4) + " " + PasStr(q1.z, 0, 4) +
                  " 0.005 1 0 0 1 0 1 1 12.03.2001 14:30 allein");
    }
    c.push_back("$$$");
    return c;
  }
  // A 4 × 4 position network (type 2) of distances, with "$GV" records for the points named in
  // `gps`, given in a start system shifted by (+100 m, −200 m) from the grid, with noise of 5 mm
  // (`gross` is added to the easting of the first of them).
  std::vector<std::string> PositionNetwork(const std::vector<int>& gps, double gross) {
    const int n = kSide * kSide;
    y_.assign(n, 0.0);
    x_.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
      y_[static_cast<std::size_t>(i)] = 3500000 + 300.0 * (i % kSide) + Noise(20);
      x_[static_cast<std::size_t>(i)] = 5540000 + 300.0 * (i / kSide) + Noise(20);
    }
    std::vector<std::string> c = {"$RD 0 65", "$NT 2 0 0 1 1 0", "$EL 1 50.0", "$MS DI 0.002 0 0 0 0", "$KS 9 0"};
    for (int i = 0; i < n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      const double off = Corner(i) ? 0.0 : 0.05;
      c.push_back(std::string(Corner(i) ? "$FP " : "$NP ") + Num(Name(i)) + "0 " + PasStr(y_[k] + off, 0, 4) + " " +
                  PasStr(x_[k] - off, 0, 4) + " 0 0 0 0 0 0");
    }
    for (int i = 0; i < n; ++i) {
      for (int j : {i + 1, i + kSide, i + kSide + 1}) {
        if (j >= n || (j != i + kSide && j % kSide == 0)) continue;
        const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
        c.push_back("$ST " + Num(Name(i)) + Num(Name(j)) +
                    PasStr(std::hypot(y_[b] - y_[a], x_[b] - x_[a]) + Noise(0.002), 0, 4) + " 1 DI");
      }
    }
    bool first = true;
    // The measured coordinates carry the four parameters: measured = point + (tx, ty) +
    // [[a, −o], [o, a]]·measured with 1 + a = (1 + m)·cos α, o = (1 + m)·sin α, solved for them.
    const auto& [tx, ty, m, alpha] = four_;
    const double a = (1.0 + m) * std::cos(alpha) - 1.0, o = (1.0 + m) * std::sin(alpha);
    const double det = (1.0 - a) * (1.0 - a) + o * o;
    for (int i : gps) {
      const auto k = static_cast<std::size_t>(i);
      const double bx = x_[k] + tx, by = y_[k] + ty;
      const double mx = ((1.0 - a) * bx - o * by) / det, my = (o * bx + (1.0 - a) * by) / det;
      c.push_back("$GV " + Name(i) + " 0 " + PasStr(my + Noise(0.005) + (first ? gross : 0.0), 0, 4) + " " +
                  PasStr(mx + Noise(0.005), 0, 4) + " 0 0 0.005 1 0 0 1 0 1 1 12.03.2001 14:30 Start");
      first = false;
    }
    c.push_back("$$$");
    return c;
  }
  // The table rows of the points place them, transformed with their group's parameters, within
  // `tolerance` of their true grid positions.
  template <class Row>
  void ExpectOnTheirGridPositions(const TestProject& project, const std::vector<int>& gps, double tolerance) {
    std::vector<Row> rows;
    std::string error;
    ASSERT_TRUE(tables::ReadRows(project.dir(), rows, error)) << error;
    ASSERT_EQ(rows.size(), gps.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      EXPECT_NEAR(rows[k].Y, y_[static_cast<std::size_t>(gps[k])], tolerance) << rows[k].PKT;
      EXPECT_NEAR(rows[k].X, x_[static_cast<std::size_t>(gps[k])], tolerance) << rows[k].PKT;
    }
  }
  std::vector<CartesianPoint> xyz_;
  std::vector<double> y_, x_;
  // The four parameters of the start system: shifts tx (northing), ty (easting), scale m, rotation.
  std::array<double, 4> four_ = {-200.0, 100.0, 0.0, 0.0};
  // When set: the measured coordinates of the k-th "$KV" record from the point's true ones.
  std::function<CartesianPoint(std::size_t, const CartesianPoint&)> measure_;
};

// The point lines: the first line of a point starts with its running number and name.
std::vector<std::string> PointLines(const TestProject& project, const std::vector<int>& gps,
                                    const std::string& margin = "") {
  std::vector<std::string> out;
  const auto lines = project.ReadLines("LOTA.NDA");
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    for (std::size_t k = 0; k < gps.size(); ++k) {
      if (lines[i].rfind(margin + PasStr(static_cast<long long>(k + 1), 5) + " " + Name(gps[k]) + " ", 0) == 0) {
        out.insert(out.end(), {lines[i], lines[i + 1], lines[i + 2]});
      }
    }
  }
  return out;
}

TEST_F(GpsPoints, WgsPointsAreListedTabledAndCounted) {
  const std::vector<int> gps = {1, 5, 6, 9, 10, 14};
  TestProject project;
  project.WriteLines("LOTA.EIN", Network(gps));
  ASSERT_TRUE(Chain(project)) << project.ReadBytes("LOTA.NDA");
  const std::string nda = project.ReadBytes("LOTA.NDA");
  EXPECT_NE(nda.find("Importierte GPS Punkte Gruppe 0 Seite   1"), std::string::npos);
  for (const char* bad : {"nan", " inf", "-inf", "Inf", "NaN"}) EXPECT_EQ(nda.find(bad), std::string::npos) << bad;
  const auto lines = PointLines(project, gps);
  ASSERT_EQ(lines.size(), 3 * gps.size()) << nda;
  for (std::size_t k = 0; k < gps.size(); ++k) {
    // Line 1 ends with the day, line 2 with the time, line 3 with the remark.
    EXPECT_NE(lines[3 * k].find(" 12.03.2001"), std::string::npos) << lines[3 * k];
    EXPECT_NE(lines[3 * k + 1].find(" 14:30"), std::string::npos) << lines[3 * k + 1];
    EXPECT_NE(lines[3 * k + 2].find(" GNSS"), std::string::npos) << lines[3 * k + 2];
  }
  EXPECT_NE(nda.find("Max EGwH       "), std::string::npos);

  std::vector<tables::WgsPointRow> rows;
  std::string error;
  ASSERT_TRUE(tables::ReadRows(project.dir(), rows, error)) << error;
  ASSERT_EQ(rows.size(), gps.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const auto& r = rows[k];
    SCOPED_TRACE(r.PKT);
    EXPECT_EQ(r.ID, static_cast<int>(k) + 1);
    EXPECT_EQ(r.PKT, Name(gps[k]));
    EXPECT_EQ(r.Zeit, "2001-03-12T14:30:00");
    for (double tg : {r.TGX, r.TGY, r.TGZ}) EXPECT_TRUE(std::isfinite(tg) && tg >= 0.0);
    for (double ev : {r.EVX, r.EVY, r.EVZ}) EXPECT_TRUE(ev >= 0.0 && ev <= 100.0) << ev;
    // The residuals turned into east, north and up keep the length of the earth-centred ones.
    EXPECT_NEAR(std::hypot(r.vY, r.vX, r.vH), std::hypot(r.vX_GPS, r.vY_GPS, r.vZ_GPS), 1e-6);
    // The mean errors turned likewise keep the sum of the variances.
    EXPECT_NEAR(r.VMFY * r.VMFY + r.VMFX * r.VMFX + r.VMFH * r.VMFH, 3 * 5.0 * 5.0, 1e-6);
    // The point transformed with its group's parameters lies within centimetres of its grid point.
    EXPECT_NEAR(r.Y, y_[static_cast<std::size_t>(gps[k])], 0.05);
    EXPECT_NEAR(r.X, x_[static_cast<std::size_t>(gps[k])], 0.05);
    EXPECT_FALSE(r.FF);
  }

  // Every redundancy number is accounted for: their sum is f, and the GPS point group has its
  // own lines.
  const auto sheet = StatisticsSheet(project);
  ASSERT_TRUE(sheet.count("Redundanz GPS-Punkte Gruppe  0"));
  ASSERT_TRUE(sheet.count("m0 GPS-Punkte Gruppe  0"));
  EXPECT_GT(sheet.at("Redundanz GPS-Punkte Gruppe  0"), 0.0);
  EXPECT_NEAR(sheet.at("Summe Teilredundanzen"), sheet.at("Redundanz"), 0.01);
  EXPECT_NEAR(sheet.at("Summe PVV aus Fehlergleichungen"), sheet.at("Summe PVV (Kontrolle)"),
              1e-3 * sheet.at("Summe PVV (Kontrolle)") + 1e-4);
}

TEST_F(GpsPoints, SheetsOfTheSectionWithMarginAndShortSheets) {
  // 12 points of four lines each on sheets of 30 lines with a margin of 3: several sheets, the
  // legend on the first only, every line of the section behind the margin.
  const std::vector<int> gps = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14};
  TestProject project;
  auto control = Network(gps);
  control[0] = "$RD 3 30";
  project.WriteLines("LOTA.EIN", control);
  ASSERT_TRUE(Chain(project)) << project.ReadBytes("LOTA.NDA");
  const auto lines = project.ReadLines("LOTA.NDA");
  int sheets = 0, legends = 0, sheet_lines = 0, longest = 0;
  bool in_section = false;
  for (const auto& line : lines) {
    if (line.find("Importierte GPS Punkte Gruppe 0 Seite") != std::string::npos) {
      ++sheets;
      EXPECT_NE(line.find("Seite " + PasStr(static_cast<long long>(sheets), 3)), std::string::npos) << line;
      in_section = true;
      sheet_lines = 7;
      continue;
    }
    if (!in_section) continue;
    if (!line.empty() && line[0] == '\f') {
      longest = std::max(longest, sheet_lines);
      in_section = false;
      continue;
    }
    ++sheet_lines;
    if (line.find("X,Y,Z(GPS)     Gemessene Koordinaten (WGS84)") != std::string::npos) ++legends;
    if (!line.empty()) {
      EXPECT_EQ(line.rfind("   ", 0), 0u) << line;
    }
  }
  EXPECT_GE(sheets, 3);
  EXPECT_EQ(legends, 1);
  // A sheet ends after the point that passed 30 lines, or with the maxima.
  EXPECT_LE(longest, 30 + 24);
  EXPECT_EQ(PointLines(project, gps, "   ").size(), 3 * gps.size());
}

TEST_F(GpsPoints, TwoPointGroupsHaveTheirOwnStatisticsLines) {
  // Six points in group 0, six in group 1 ("$WG 1"), each group with its seven parameters.
  const std::vector<int> gps = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14};
  TestProject project;
  auto control = Network(gps);
  std::size_t kv = 0;
  for (std::size_t i = 0; i < control.size(); ++i) {
    if (control[i].rfind("$KV", 0) == 0 && ++kv == 7) {
      control.insert(control.begin() + static_cast<std::ptrdiff_t>(i), "$WG 1");
      break;
    }
  }
  project.WriteLines("LOTA.EIN", control);
  ASSERT_TRUE(Chain(project)) << project.ReadBytes("LOTA.NDA");
  const auto sheet = StatisticsSheet(project);
  double groups = 0.0;
  for (const char* g : {" 0", " 1"}) {
    SCOPED_TRACE(g);
    const std::string r = std::string("Redundanz GPS-Punkte Gruppe ") + g;
    ASSERT_TRUE(sheet.count(r));
    ASSERT_TRUE(sheet.count(std::string("Summe PVV GPS-Punkte Gruppe ") + g));
    ASSERT_TRUE(sheet.count(std::string("m0 GPS-Punkte Gruppe ") + g));
    EXPECT_GT(sheet.at(r), 0.0);
    groups += sheet.at(r);
  }
  // The group's points begin a section of their own: named after it, counting its sheets from 1,
  // with the legend again.
  const std::string nda = project.ReadBytes("LOTA.NDA");
  EXPECT_NE(nda.find("Importierte GPS Punkte Gruppe 0 Seite   1"), std::string::npos);
  EXPECT_NE(nda.find("Importierte GPS Punkte Gruppe 1 Seite   1"), std::string::npos);
  int legends = 0;
  for (std::size_t at = nda.find("X,Y,Z(GPS)     Gemessene"); at != std::string::npos;
       at = nda.find("X,Y,Z(GPS)     Gemessene", at + 1)) {
    ++legends;
  }
  EXPECT_EQ(legends, 2);
  // The seven parameters of each group with their mean errors, group number and one mark per group.
  for (const char* g : {"0", "1"}) {
    EXPECT_NE(nda.find(std::string("Transformationsparameter GPS-Punkte Gruppe ") + g + std::string(31, ' ') +
                       "Signifikanz"),
              std::string::npos)
        << g;
  }
  int parameter_lines = 0;
  for (const auto& line : project.ReadLines("LOTA.NDA")) {
    for (const char* name : {"TX", "TY", "TZ", "RX", "RY", "RZ", "dM"}) {
      if (line.rfind(std::string(name) + std::string(38, ' ') + ":", 0) != 0) continue;
      ++parameter_lines;
      EXPECT_NE(line.find("+-"), std::string::npos) << line;
      const std::string marks = line.substr(line.size() - 4);
      EXPECT_TRUE(marks[0] == ' ' && (marks[1] == '+' || marks[1] == '-') && marks[2] == ' ' &&
                  (marks[3] == '+' || marks[3] == '-'))
          << line;
    }
  }
  EXPECT_EQ(parameter_lines, 14);
  // 36 coordinates, 14 parameters and the redundancy the vectors leave them.
  EXPECT_LT(groups, 36.0 - 14.0 + 0.01);
  EXPECT_NEAR(sheet.at("Summe Teilredundanzen"), sheet.at("Redundanz"), 0.01);
  EXPECT_NEAR(sheet.at("Summe PVV aus Fehlergleichungen"), sheet.at("Summe PVV (Kontrolle)"),
              1e-3 * sheet.at("Summe PVV (Kontrolle)") + 1e-4);
  ExpectOnTheirGridPositions<tables::WgsPointRow>(project, gps, 0.05);
}

// Seven parameters of a point group: shifts (m), rotations (radians), scale (factor − 1).
struct Seven {
  double tx, ty, tz, rx, ry, rz, m;
  double at(int j) const { return std::array<double, 7>{tx, ty, tz, rx, ry, rz, m}[static_cast<std::size_t>(j)]; }
};

// The measured coordinates X of a point P that the group's parameters carry onto it:
// P = T + (1 + m)·M·X with M = [[1, RZ, −RY], [−RZ, 1, RX], [RY, −RX, 1]], solved for X.
CartesianPoint Untransform(const Seven& t, const CartesianPoint& p) {
  const double a[3][3] = {{1.0, t.rz, -t.ry}, {-t.rz, 1.0, t.rx}, {t.ry, -t.rx, 1.0}};
  const double b[3] = {(p.x - t.tx) / (1.0 + t.m), (p.y - t.ty) / (1.0 + t.m), (p.z - t.tz) / (1.0 + t.m)};
  auto det = [](const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  double x[3];
  for (int c = 0; c < 3; ++c) {  // Cramer's rule
    double m[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] = j == c ? b[i] : a[i][j];
    }
    x[c] = det(m) / det(a);
  }
  return {x[0], x[1], x[2]};
}

// One parameter line of the statistics sheet: value, mean error, group, marks.
struct ParameterLine {
  std::string name;
  double value = 0, mean_error = 0;
  int group = -1;
  std::string marks;
};
std::vector<ParameterLine> PointGroupParameterLines(const TestProject& project) {
  static const std::regex line(R"(^(TX|TY|TZ|RX|RY|RZ|dM) {38}:\s*(-?[0-9.]+)\S*\s*\S*\s*\+-\s*([0-9.]+)\S*\s*\S*\s+([0-9])((?: [+-])+)$)");
  std::vector<ParameterLine> out;
  for (const auto& text : project.ReadLines("LOTA.NDA")) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) continue;
    out.push_back({m[1], std::stod(m[2]), std::stod(m[3]), std::stoi(m[4]), m[5]});
  }
  return out;
}

TEST_F(GpsPoints, PointGroupParametersAreRecoveredAndTestedAgainstEachOther) {
  // Two groups of six points each, their WGS84 coordinates made from the true ones with a datum
  // shift of hundreds of metres, rotations of arc seconds (none about Y) and a scale of ppm; the
  // groups differ only in the rotation about X. On a network of 1.2 km the shifts and rotations
  // are strongly correlated, so each estimate is checked against the truth with its own listed
  // mean error, and a mark is expected only where the truth lies far from the test's limit.
  constexpr double kArcSecond = 1.0 / 206264.80624709636;
  const Seven truth[2] = {{-580.0, -95.0, -410.0, 12.0 * kArcSecond, 0.0, 15.0 * kArcSecond, 9.0e-6},
                          {-580.0, -95.0, -410.0, 20.0 * kArcSecond, 0.0, 15.0 * kArcSecond, 9.0e-6}};
  const std::vector<int> gps = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14};
  measure_ = [&](std::size_t k, const CartesianPoint& p) { return Untransform(truth[k < 6 ? 0 : 1], p); };
  auto control = Network(gps);
  std::size_t kv = 0;
  for (std::size_t i = 0; i < control.size(); ++i) {
    if (control[i].rfind("$KV", 0) == 0 && ++kv == 7) {
      control.insert(control.begin() + static_cast<std::ptrdiff_t>(i), "$WG 1");
      break;
    }
  }
  TestProject project;
  project.WriteLines("LOTA.EIN", control);
  ASSERT_TRUE(Chain(project)) << project.ReadBytes("LOTA.NDA");
  const auto lines = PointGroupParameterLines(project);
  ASSERT_EQ(lines.size(), 14u) << project.ReadBytes("LOTA.NDA");
  const char* names[7] = {"TX", "TY", "TZ", "RX", "RY", "RZ", "dM"};
  // Listed units: m, arc seconds, gon for RZ, ppm.
  const double unit[7] = {1.0, 1.0, 1.0, 206264.80624709636, 206264.80624709636, 63.66197723675813, 1e6};
  for (int g = 0; g < 2; ++g) {
    const int other = 1 - g;
    for (int j = 0; j < 7; ++j) {
      const ParameterLine& p = lines[static_cast<std::size_t>(7 * g + j)];
      SCOPED_TRACE(std::string(names[j]) + " of group " + std::to_string(g));
      ASSERT_EQ(p.name, names[j]);
      EXPECT_EQ(p.group, g);
      ASSERT_EQ(p.marks.size(), 4u);
      const double expected = truth[g].at(j) * unit[j];
      EXPECT_GT(p.mean_error, 0.0);
      EXPECT_LT(std::fabs(p.value - expected), 3.5 * p.mean_error + 1e-4) << p.value << " against " << expected;
      // The own group's mark: a parameter of many mean errors is significant, RY of 0 is not.
      const char own = p.marks[static_cast<std::size_t>(2 * g + 1)];
      if (std::fabs(expected) > 6.0 * p.mean_error) { EXPECT_EQ(own, '+'); }
      if (j == 4) { EXPECT_EQ(own, '-'); }
      // Against the other group: RX differs by 8″ (about six mean errors of the difference), the
      // scale not at all.
      const char against = p.marks[static_cast<std::size_t>(2 * other + 1)];
      if (j == 3) { EXPECT_EQ(against, '+'); }
      if (j == 6) { EXPECT_EQ(against, '-'); }
    }
  }
  // Whatever the spread of the single parameters, the points they transform lie on their grid
  // positions.
  ExpectOnTheirGridPositions<tables::WgsPointRow>(project, gps, 0.03);
}

TEST_F(GpsPoints, WgsPointWithAGrossErrorInZ) {
  // Z observed 10 cm too large: the residual of Z is negative, the point is a gross error, and
  // the presumed error turned into north and up points the way of the error (Z leans north at
  // 50° latitude).
  const std::vector<int> gps = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14};
  TestProject project;
  project.WriteLines("LOTA.EIN", Network(gps, 0.10));
  ASSERT_TRUE(Chain(project)) << project.ReadBytes("LOTA.NDA");
  std::vector<tables::WgsPointRow> rows;
  std::string error;
  ASSERT_TRUE(tables::ReadRows(project.dir(), rows, error)) << error;
  ASSERT_EQ(rows.size(), gps.size());
  const auto& r = rows[0];
  EXPECT_TRUE(r.FF);
  EXPECT_LT(r.vZ_GPS, -30.0);
  EXPECT_GT(r.TGZ, r.TGX);
  EXPECT_GT(r.GFH, 40.0);
  EXPECT_GT(r.GFX, 30.0);
  // The seven parameters spread some of the error to the neighbours; the point itself stands out.
  for (std::size_t k = 1; k < rows.size(); ++k) {
    EXPECT_LT(std::max({rows[k].TGX, rows[k].TGY, rows[k].TGZ}), r.TGZ) << rows[k].PKT;
  }
  EXPECT_NE(project.ReadBytes("LOTA.NDA").find(" grobe(r) Fehler"), std::string::npos);
}

TEST_F(GpsPoints, PointDeterminedOnlyByItsOwnRecordCannotBeChecked) {
  // Q1 has no other observation: its three rows have no redundancy (σv² = 0, Ω' = Ω). Its lines
  // end with " NK", its figures are 0 and nothing is divided by its redundancy numbers.
  const std::vector<int> gps = {1, 5, 6, 9, 10, 14};
  TestProject project;
  project.WriteLines("LOTA.EIN", Network(gps, 0.0, "$NT 3 0 0 1 1 0", true));
  ASSERT_TRUE(Chain(project)) << project.ReadBytes("LOTA.NDA");
  const std::string nda = project.ReadBytes("LOTA.NDA");
  for (const char* bad : {"nan", " inf", "-inf"}) EXPECT_EQ(nda.find(bad), std::string::npos) << bad;
  std::vector<tables::WgsPointRow> rows;
  std::string error;
  ASSERT_TRUE(tables::ReadRows(project.dir(), rows, error)) << error;
  ASSERT_EQ(rows.size(), gps.size() + 1);
  const auto& q = rows.back();
  EXPECT_EQ(q.PKT, "Q1");
  // The solver's σv² of such a row is 0 up to rounding.
  for (double x : {q.TGX, q.TGY, q.TGZ, q.EVX, q.EVY, q.EVZ}) EXPECT_NEAR(x, 0.0, 0.01);
  for (double x : {q.GRZWY, q.GRZWX, q.GRZWH, q.EFY, q.EFX, q.EFH, q.EPY, q.EGRZWH, q.GFY}) EXPECT_EQ(x, 0.0);
  EXPECT_FALSE(q.FF);
  std::size_t nk = 0;
  for (const auto& line : project.ReadLines("LOTA.NDA")) {
    if (line.find(" allein") != std::string::npos || line.find(" 12.03.2001") != std::string::npos ||
        line.find(" 14:30") != std::string::npos) {
      if (line.size() >= 3 && line.compare(line.size() - 3, 3, " NK") == 0) ++nk;
    }
  }
  EXPECT_EQ(nk, 3u);
  const auto sheet = StatisticsSheet(project);
  EXPECT_NEAR(sheet.at("Summe Teilredundanzen"), sheet.at("Redundanz"), 0.01);
}

TEST_F(GpsPoints, RobustEstimationDownWeightsAWrongCoordinate) {
  // Mode 0: Z of the first point 30 cm off is down-weighted, protocolled with its GPS point
  // number and listed as a gross error; the chain iterates to the end.
  const std::vector<int> gps = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14};
  TestProject project;
  project.WriteLines("LOTA.EIN", Network(gps, 0.30, "$NT 3 0 0 0 3 0"));
  ASSERT_TRUE(Chain(project)) << project.ReadBytes("LOTA.NDA");
  const std::string protocol = project.ReadBytes("ITERPROT.LST");
  EXPECT_NE(protocol.find(" VK   1 P2              vZ="), std::string::npos) << protocol;
  const std::string nda = project.ReadBytes("LOTA.NDA");
  EXPECT_NE(nda.find(" <-- grober Fehler"), std::string::npos);
  for (const char* bad : {"nan", " inf", "-inf"}) EXPECT_EQ(nda.find(bad), std::string::npos) << bad;
}

TEST_F(GpsPoints, StartSystemPointsFindTheirGridPositionAndAGrossError) {
  // Without and with a gross error of 10 cm (20 σ) in the easting of the first point.
  const std::vector<int> gps = {1, 2, 4, 6, 7, 8, 9, 11, 13, 14};
  for (const double gross : {0.0, 0.10}) {
    SCOPED_TRACE(gross);
    TestProject project;
    project.WriteLines("LOTA.EIN", PositionNetwork(gps, gross));
    ASSERT_TRUE(Chain(project)) << project.ReadBytes("LOTA.NDA");
    const std::string nda = project.ReadBytes("LOTA.NDA");
    for (const char* bad : {"nan", " inf", "-inf"}) EXPECT_EQ(nda.find(bad), std::string::npos) << bad;
    std::vector<tables::StartSystemPointRow> rows;
    std::string error;
    ASSERT_TRUE(tables::ReadRows(project.dir(), rows, error)) << error;
    ASSERT_EQ(rows.size(), gps.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const auto& r = rows[k];
      SCOPED_TRACE(r.PKT);
      EXPECT_EQ(r.PKT, Name(gps[k]));
      // The start-system coordinates transformed with the group's four parameters.
      EXPECT_NEAR(r.Y, y_[static_cast<std::size_t>(gps[k])], gross > 0 ? 0.1 : 0.03);
      EXPECT_NEAR(r.X, x_[static_cast<std::size_t>(gps[k])], gross > 0 ? 0.1 : 0.03);
      EXPECT_NEAR(r.VMFY, 5.0, 1e-6);
      for (double tg : {r.TGX, r.TGY}) EXPECT_TRUE(std::isfinite(tg) && tg >= 0.0);
      EXPECT_EQ(r.FF, gross > 0 && k == 0);
    }
    if (gross > 0) {
      // The easting observed 10 cm too large: a negative residual, and the presumed error points
      // the way of the error.
      EXPECT_GT(rows[0].TGY, rows[0].TGX);
      EXPECT_LT(rows[0].vY, -30.0);
      EXPECT_NEAR(rows[0].GFY, 100.0, 30.0);
      EXPECT_NE(nda.find("1 grobe(r) Fehler"), std::string::npos);
      // Every column from vY on ends under the end of its header text (the first point's lines
      // have all of them, GF included).
      const auto listing = project.ReadLines("LOTA.NDA");
      const auto header = std::find_if(listing.begin(), listing.end(), [](const std::string& line) {
        return line.rfind(" Nr.   Punktnummer          YS", 0) == 0;
      });
      const auto lines = PointLines(project, {gps[0]});
      ASSERT_TRUE(header != listing.end() && lines.size() == 3);
      for (int k = 0; k < 2; ++k) {
        const std::string& head = *(header + k);
        const std::string& data = lines[static_cast<std::size_t>(k)];
        for (std::size_t at = head.find(k == 0 ? "vY" : "vX"); at < head.size();) {
          const std::size_t end = std::min(head.find(' ', at), head.size());
          const std::string word = head.substr(at, end - at);
          if (word == "Tag" || word == "Zeit") break;
          EXPECT_TRUE(end <= data.size() && data[end - 1] != ' ' && (end == data.size() || data[end] == ' '))
              << word << "\n" << head << "\n" << data;
          at = head.find_first_not_of(' ', end);
        }
      }
    } else {
      EXPECT_EQ(nda.find("grobe(r) Fehler"), std::string::npos);
    }
    const auto sheet = StatisticsSheet(project);
    ASSERT_TRUE(sheet.count("Redundanz GPS-Punkte Gruppe  0"));
    EXPECT_NEAR(sheet.at("Summe Teilredundanzen"), sheet.at("Redundanz"), 0.01);
    EXPECT_EQ(sheet.count("Importierte GPS-Punkte"), 0u);  // a line of type 3 only
  }
}

TEST_F(GpsPoints, StartSystemParametersAreRecovered) {
  // A start system turned by 3″ and scaled by 12 ppm against the grid besides its shifts.
  const std::vector<int> gps = {1, 2, 4, 6, 7, 8, 9, 11, 13, 14};
  four_ = {-200.0, 100.0, 12e-6, 3.0 / 206264.80624709636};
  TestProject project;
  project.WriteLines("LOTA.EIN", PositionNetwork(gps, 0.0));
  ASSERT_TRUE(Chain(project)) << project.ReadBytes("LOTA.NDA");
  const auto lines = PointGroupParameterLines(project);
  ASSERT_EQ(lines.size(), 4u) << project.ReadBytes("LOTA.NDA");
  const char* names[4] = {"TX", "TY", "RZ", "dM"};
  const double expected[4] = {four_[0], four_[1], four_[3] * 63.66197723675813, four_[2] * 1e6};
  for (std::size_t j = 0; j < 4; ++j) {
    SCOPED_TRACE(names[j]);
    EXPECT_EQ(lines[j].name, names[j]);
    EXPECT_GT(lines[j].mean_error, 0.0);
    EXPECT_LT(std::fabs(lines[j].value - expected[j]), 3.5 * lines[j].mean_error + 1e-4)
        << lines[j].value << " +- " << lines[j].mean_error << " against " << expected[j];
    if (std::fabs(expected[j]) > 6.0 * lines[j].mean_error) { EXPECT_EQ(lines[j].marks, " +"); }
  }
  ExpectOnTheirGridPositions<tables::StartSystemPointRow>(project, gps, 0.03);
}

}  // namespace
}  // namespace lota::aus
