// Networks of several types built from known coordinates, observed exactly plus noise, run
// through the chain: the adjusted coordinates must lie within four times their listed mean
// errors of the truth.
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chain_runs.h"
#include "text/angle_format.h"
#include "geodesy/ellipsoid.h"
#include "text/encoding.h"
#include "geodesy/ellipsoidal_inverse.h"
#include "geodesy/geocentric.h"
#include "geodesy/helmert.h"
#include "geodesy/transverse_mercator.h"
#include "text/number_format.h"
#include "records/point_table.h"
#include "tables/result_tables.h"
#include "test_project.h"

namespace lota::aus {
namespace {

namespace fs = std::filesystem;
using lota::ein::testing::TestProject;
using testing::Chain;
using testing::RunIn;
using testing::StatisticsSheet;

constexpr int kSide = 5;  // a 5 × 5 grid of points, the four corners connection points
constexpr double kPi = 3.14159265358979323846;

// Pads a point name with spaces to 15 characters so the fields after it start in fixed columns;
// "P7" becomes "P7" followed by 13 spaces.
std::string Num(const std::string& n) { return n + std::string(15 - n.size(), ' '); }
// Maps the 0-based index to a 1-based name: index 0 gives "P1", index 24 gives "P25".
std::string Name(int i) { return "P" + std::to_string(i + 1); }
// Index i sits at row i / kSide and column i % kSide; with kSide 5 only indices 0, 4, 20 and 24
// are corners, written as "$FP" records while all others become "$NP".
bool Corner(int i) {
  const int r = i / kSide, c = i % kSide;
  return (r == 0 || r == kSide - 1) && (c == 0 || c == kSide - 1);
}
// Lines come in index order, and for each point the right, upper and diagonal neighbour in that
// order: 20 + 20 + 16 = 56 pairs for a 5 × 5 grid. The GPS vector rows are matched against this
// order by position, and the group of each vector alternates on its index, so the order must stay
// stable between calls.
std::vector<std::pair<int, int>> Lines() {  // right, up and diagonal neighbours
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < kSide * kSide; ++i) {
    const int r = i / kSide, c = i % kSide;
    if (c + 1 < kSide) out.push_back({i, i + 1});
    if (r + 1 < kSide) out.push_back({i, i + kSide});
    if (r + 1 < kSide && c + 1 < kSide) out.push_back({i, i + kSide + 1});
  }
  return out;
}

// Collects the adjusted points of both point files keyed by name; lines that ParsePointFileLine
// rejects are skipped, and a name present in both files keeps the entry from IFPKTE.A because that
// file is read second.
std::map<std::string, PunktTyp> Adjusted(const TestProject& project) {
  std::map<std::string, PunktTyp> out;
  for (const char* f : {"INPKTE.A", "IFPKTE.A"}) {
    for (const auto& line : project.ReadLines(f)) {
      PunktTyp p;
      if (ParsePointFileLine(line, p)) out[p.P] = p;
    }
  }
  return out;
}

// A failed read is only an EXPECT, so the test goes on with whatever rows were read; map lookups
// with at() then fail for any point missing. The mean errors in these rows are in millimetres,
// hence the divisions by 1000 in the tests.
std::map<std::string, tables::PointRow> Rows(const TestProject& project) {
  std::vector<tables::PointRow> rows;
  std::string error;
  EXPECT_TRUE(tables::ReadRows(project.dir(), rows, error)) << error;
  std::map<std::string, tables::PointRow> out;
  for (const auto& r : rows) out[r.PKT] = r;
  return out;
}

// Each TEST_F gets a fresh fixture, so every test starts its random draws from the same seed 4711
// and builds the same network on each run.
class NetworkTypes : public ::testing::Test {
 protected:
  void SetUp() override {
  }
  std::mt19937 rng{4711};
  // A new distribution is made per call, but all draws come from the shared rng, so the values
  // depend on the order of calls: moving or adding a Noise or uniform draw changes every value
  // after it.
  double Noise(double sigma) { return std::normal_distribution<double>(0.0, sigma)(rng); }
};

// Heights of 100 to 120 m on a 300 m grid, one levelled height difference per line with 1 mm
// noise; the new points get approximate heights 5 cm too high and must end within four mean errors
// of the truth.
TEST_F(NetworkTypes, HeightNetwork) {
  TestProject project;
  std::vector<double> h(kSide * kSide);
  for (auto& x : h) x = 100 + 20 * std::uniform_real_distribution<double>(0, 1)(rng);
  std::vector<std::string> c = {"$RD 0 65", "$NT 1 0 0 1 1 0", "$MH 2 0.001 0 0 0 0"};
  for (int i = 0; i < kSide * kSide; ++i) {
    // Positions are whole multiples of 300 m written as integers; only the height carries the 5 cm
    // offset, and only for new points.
    c.push_back(std::string(Corner(i) ? "$FP " : "$NP ") + Num(Name(i)) + "0 " + std::to_string(300 * (i % kSide)) +
                " " + std::to_string(300 * (i / kSide)) + " " + PasStr(h[static_cast<std::size_t>(i)] + (Corner(i) ? 0 : 0.05), 0, 4) +
                " 0 0 0 0 0");
  }
  for (auto [a, b] : Lines()) {
    // Each record is the true difference h[b] − h[a] plus noise, with five decimals.
    c.push_back("$DH " + Num(Name(a)) + Num(Name(b)) + "0 0 " +
                PasStr(h[static_cast<std::size_t>(b)] - h[static_cast<std::size_t>(a)] + Noise(0.001), 0, 5) + " 1 1");
  }
  c.push_back("$$$");
  project.WriteLines("LOTA.EIN", c);
  ASSERT_TRUE(Chain(project)) << project.ReadBytes("LOTA.VDA");
  const auto adjusted = Adjusted(project);
  const auto rows = Rows(project);
  for (int i = 0; i < kSide * kSide; ++i) {
    if (Corner(i)) continue;
    const auto& p = adjusted.at(Name(i));
    // mH comes in millimetres; converted to metres to compare with the height error.
    const double m = rows.at(Name(i)).mH / 1000.0;
    EXPECT_GT(m, 0.0);
    // The extra 0.1 mm allows for the rounding of heights and differences to the written decimals.
    EXPECT_LT(std::fabs(p.Z - h[static_cast<std::size_t>(i)]), 4 * m + 1e-4) << Name(i);
  }
}

TEST_F(NetworkTypes, PositionNetworksInGridAndGeographicCoordinates) {
  for (const int type : {2, 4}) {
    SCOPED_TRACE(type);
    TestProject project;
    // True positions: grid coordinates for type 2, latitude and longitude (50° N, 10° E) for type 4.
    std::vector<double> y(kSide * kSide), x(kSide * kSide), lat(kSide * kSide), lon(kSide * kSide);
    // The ellipsoid given by the "$EL 1 50.0" record; its meridian radius M and transverse radius
    // N turn metre offsets near 50° into degree offsets.
    const Ellipsoid e = EllipsoidRecord(1, 50.0);
    for (int i = 0; i < kSide * kSide; ++i) {
      const double dy = 300.0 * (i % kSide) + Noise(20), dx = 300.0 * (i / kSide) + Noise(20);
      y[static_cast<std::size_t>(i)] = 3500000 + dy;
      x[static_cast<std::size_t>(i)] = 5540000 + dx;
      // A northward offset dx in metres becomes dx / M radians, then degrees by the factor 180/π.
      lat[static_cast<std::size_t>(i)] = 50.0 + dx / e.M * 57.295779513082320877;
      // An eastward offset is divided by the parallel radius N cos 50° before conversion to
      // degrees.
      lon[static_cast<std::size_t>(i)] = 10.0 + dy / (e.N * std::cos(50.0 / 57.295779513082320877)) * 57.295779513082320877;
    }
    // Gives the true distance and azimuth between two points: plane distance and grid bearing for
    // type 2, the ellipsoidal inverse problem for type 4. Radians become gon by 200/π and are
    // wrapped into 0 to 400; a bearing of −π/2 gives −100 gon and so 300.
    auto geometry = [&](int a, int b, double& s, double& az_gon) {
      const auto ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
      if (type == 2) {
        s = std::hypot(y[ib] - y[ia], x[ib] - x[ia]);
        az_gon = std::atan2(y[ib] - y[ia], x[ib] - x[ia]) * 200 / kPi;
      } else {
        const InverseProblem inv = EllipsoidalInverse(lat[ia], lon[ia], lat[ib], lon[ib], 1);
        s = inv.distance;
        az_gon = inv.azimuth1 * 200 / kPi;
      }
      if (az_gon < 0) az_gon += 400;
    };
    // The header records for a position network with distances and directions.
    std::vector<std::string> c = {"$RD 0 65", "$NT " + std::to_string(type) + " 0 0 1 1 0", "$EL 1 50.0",
                                  "$MR 0.0005 0", "$MS DI 0.002 0 0 0 0", "$KS 9 0"};
    for (int i = 0; i < kSide * kSide; ++i) {
      const auto k = static_cast<std::size_t>(i);
      // New points are written 5 cm off their truth; in grid coordinates Y is raised and X
      // lowered, in geographic coordinates only the latitude is shifted by the same 5 cm turned
      // into degrees.
      const double off = Corner(i) ? 0.0 : 0.05;  // approximate coordinates 5 cm off
      std::string fields;
      if (type == 2) {
        fields = PasStr(y[k] + off, 0, 4) + " " + PasStr(x[k] - off, 0, 4) + " 0";
      } else {
        auto dms = [](double deg) {
          // Splits decimal degrees into degrees, minutes and seconds with six decimals; 50.5°
          // gives 50, 30 and 0.
          const double d = std::floor(deg), m = std::floor((deg - d) * 60);
          return PasStr(d, 0, 0) + " " + PasStr(m, 0, 0) + " " + PasStr(((deg - d) * 60 - m) * 60, 0, 6);
        };
        fields = dms(lat[k] + off / e.M * 57.295779513082320877) + " " + dms(lon[k]) + " 0";
      }
      c.push_back(std::string(Corner(i) ? "$FP " : "$NP ") + Num(Name(i)) + "0 " + fields + " 0 0 0 0 0");
    }
    for (auto [a, b] : Lines()) {
      double s = 0, az = 0;
      geometry(a, b, s, az);
      c.push_back("$ST " + Num(Name(a)) + Num(Name(b)) + PasStr(s + Noise(0.002), 0, 4) + " 1 DI");
    }
    // Every point gets one set with a reading to each point it shares a line with, so each line is
    // observed from both ends.
    for (int i = 0; i < kSide * kSide; ++i) {  // one direction set per point, orientation 37 gon
      std::vector<int> targets;
      for (auto [a, b] : Lines()) {
        if (a == i) targets.push_back(b);
        if (b == i) targets.push_back(a);
      }
      c.push_back("$RS " + Num(Name(i)) + "0");
      for (int t : targets) {
        double s = 0, az = 0;
        geometry(i, t, s, az);
        // The reading is the azimuth minus the set's orientation of 37 gon, wrapped into 0 to 400:
        // an azimuth of 10 gon gives −27 and so 373.
        double r = az - 37.0 + Noise(0.0005);
        if (r < 0) r += 400;
        c.push_back("$RZ " + Num(Name(t)) + PasStr(r, 0, 6) + " 1 1");
      }
    }
    c.push_back("$$$");
    project.WriteLines("LOTA.EIN", c);
    ASSERT_TRUE(Chain(project)) << project.ReadBytes("LOTA.VDA");
    const auto adjusted = Adjusted(project);
    const auto rows = Rows(project);
    for (int i = 0; i < kSide * kSide; ++i) {
      if (Corner(i)) continue;
      const auto k = static_cast<std::size_t>(i);
      const auto& p = adjusted.at(Name(i));
      const auto& row = rows.at(Name(i));
      // Both differences in metres, north and east.
      double dn, de;
      if (type == 2) {
        dn = p.X - x[k];
        de = p.Y - y[k];
      } else {
        // Degree differences go back to metres with the same M and N cos φ used to build the
        // positions, here at the true latitude.
        dn = (p.Phi - lat[k]) / 57.295779513082320877 * e.M;
        de = (p.Lam - lon[k]) / 57.295779513082320877 * e.N * std::cos(lat[k] / 57.295779513082320877);
      }
      // mX and mY are in millimetres; the 0.1 mm slack covers the rounding of written coordinates.
      EXPECT_LT(std::fabs(dn), 4 * row.mX / 1000.0 + 1e-4) << Name(i);
      EXPECT_LT(std::fabs(de), 4 * row.mY / 1000.0 + 1e-4) << Name(i);
      EXPECT_GT(row.mX, 0.0);
    }
  }
}

TEST_F(NetworkTypes, CartesianGpsNetwork) {
  // Baarda mode, and robust estimation over several passes.
  for (const char* nt : {"$NT 7 0 0 1 1 0", "$NT 7 0 0 0 9 0"}) {
  SCOPED_TRACE(nt);
  TestProject project;
  // True positions on a 300 m grid in X and Y, with Z rising 100 m per row and a few metres of
  // noise.
  std::vector<std::array<double, 3>> xyz(kSide * kSide);
  for (int i = 0; i < kSide * kSide; ++i) {
    xyz[static_cast<std::size_t>(i)] = {4000000 + 300.0 * (i % kSide) + Noise(20), 700000 + 300.0 * (i / kSide) + Noise(20),
                                        4900000 + 100.0 * (i / kSide) + Noise(5)};
  }
  std::vector<std::string> c = {"$RD 0 65", nt, "$EL 6 50.0"};
  for (int i = 0; i < kSide * kSide; ++i) {
    const auto& t = xyz[static_cast<std::size_t>(i)];
    const double off = Corner(i) ? 0.0 : 0.05;
    // New points start 5 cm off in each component, with alternating signs.
    c.push_back(std::string(Corner(i) ? "$FP " : "$NP ") + Num(Name(i)) + "0 " + PasStr(t[0] + off, 0, 4) + " " +
                PasStr(t[1] - off, 0, 4) + " " + PasStr(t[2] + off, 0, 4) + " 0 0 0");
  }
  // Every vector gets its own session header, numbered from 1.
  int session = 0;
  for (auto [a, b] : Lines()) {
    const auto& p = xyz[static_cast<std::size_t>(a)];
    const auto& q = xyz[static_cast<std::size_t>(b)];
    c.push_back("$SH " + std::to_string(++session) + " 1 Session");
    // Each vector is the true difference q − p plus 3 mm noise per component, followed by the
    // component sigmas.
    c.push_back("$SV 1 0 " + Name(a) + " " + Name(b) + " 0 0 " + PasStr(q[0] - p[0] + Noise(0.003), 0, 4) + " " +
                PasStr(q[1] - p[1] + Noise(0.003), 0, 4) + " " + PasStr(q[2] - p[2] + Noise(0.003), 0, 4) +
                " 0.003 1 0.003 1 0.003 1");
    // The three "$SQ" lines give the lower triangle of the vector's covariance matrix; the
    // diagonal 0.000009 is 0.003², matching the 3 mm sigmas.
    c.push_back("$SQ 0 1 0.000009");
    c.push_back("$SQ 0 2 0.000002 0.000009");
    c.push_back("$SQ 0 3 0.000001 0.000002 0.000009");
  }
  c.push_back("$$$");
  project.WriteLines("LOTA.EIN", c);
  ASSERT_TRUE(Chain(project)) << project.ReadBytes("LOTA.VDA") << project.ReadBytes("LOTAMAIN.LST");
  // The statistics sheet: the vector group's redundancy numbers and Σ p v² complete those of the
  // point rows to f and Ω.
  const auto sheet = StatisticsSheet(project);
  // The redundancy numbers must sum to the redundancy within 0.01, and the two Σ p v² figures
  // agree to 1e-4 relative, with a floor of 1 for small sums.
  EXPECT_NEAR(sheet.at("Summe Teilredundanzen"), sheet.at("Redundanz"), 0.01);
  EXPECT_NEAR(sheet.at("Summe PVV aus Fehlergleichungen"), sheet.at("Summe PVV (Kontrolle)"),
              1e-4 * std::max(1.0, sheet.at("Summe PVV (Kontrolle)")));
  EXPECT_GT(sheet.at("Redundanz GPS-Vektoren Gruppe  0"), 0.0);
  EXPECT_TRUE(sheet.count("m0 GPS-Vektoren Gruppe 0"));
  const auto adjusted = Adjusted(project);
  const auto rows = Rows(project);
  for (int i = 0; i < kSide * kSide; ++i) {
    if (Corner(i)) continue;
    const auto& t = xyz[static_cast<std::size_t>(i)];
    const auto& p = adjusted.at(Name(i));
    const auto& row = rows.at(Name(i));
    EXPECT_LT(std::fabs(p.X - t[0]), 4 * row.mX / 1000.0 + 1e-4) << Name(i);
    EXPECT_LT(std::fabs(p.Y - t[1]), 4 * row.mY / 1000.0 + 1e-4) << Name(i);
    EXPECT_LT(std::fabs(p.Z - t[2]), 4 * row.mH / 1000.0 + 1e-4) << Name(i);
  }
}
}

TEST_F(NetworkTypes, VectorGroupRotationAndScaleAreRecoveredAndTestedAgainstEachOther) {
  // Vector group 0 measured in a frame turned by 5" about Z and scaled by 10 ppm, group 1 without:
  // "$RT" with flag 1 estimates both groups' parameters.
  TestProject project;
  HelmertParameters turned;
  // 5 arc seconds in radians: 5/3600 of a degree divided by 180/π.
  turned.rz = 5.0 / 3600.0 / 57.2957795130823;
  // 10 ppm as a bare factor.
  turned.scale = 10e-6;
  std::vector<std::array<double, 3>> xyz(kSide * kSide);
  for (int i = 0; i < kSide * kSide; ++i) {
    xyz[static_cast<std::size_t>(i)] = {4000000 + 300.0 * (i % kSide) + Noise(20), 700000 + 300.0 * (i / kSide) + Noise(20),
                                        4900000 + 100.0 * (i / kSide) + Noise(5)};
  }
  std::vector<std::string> c = {"$RD 0 65", "$NT 7 0 0 1 1 0", "$EL 6 50.0", "$RT 0 0 0 0 1"};
  for (int i = 0; i < kSide * kSide; ++i) {
    const auto& t = xyz[static_cast<std::size_t>(i)];
    // The approximate coordinates are the true ones here; only the group parameters and noise have
    // to be estimated.
    c.push_back(std::string(Corner(i) ? "$FP " : "$NP ") + Num(Name(i)) + "0 " + PasStr(t[0], 0, 4) + " " +
                PasStr(t[1], 0, 4) + " " + PasStr(t[2], 0, 4) + " 0 0 0");
  }
  const auto lines = Lines();
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const auto [a, b] = lines[n];
    // Even-indexed lines go to group 0 and odd ones to group 1, 28 vectors each out of the 56.
    const int group = n % 2 == 0 ? 0 : 1;
    const auto& p = xyz[static_cast<std::size_t>(a)];
    const auto& q = xyz[static_cast<std::size_t>(b)];
    CartesianPoint d{q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    // The measured vector is the one that the group's parameters turn into the true one.
    if (group == 0) d = Helmert7(HelmertDirection::kReverse, d, turned);
    // The group record precedes the session and vector it applies to.
    c.push_back("$SG " + std::to_string(group));
    c.push_back("$SH " + std::to_string(n + 1) + " 1 Session");
    c.push_back("$SV 1 0 " + Name(a) + " " + Name(b) + " 0 0 " + PasStr(d.x + Noise(0.002), 0, 4) + " " +
                PasStr(d.y + Noise(0.002), 0, 4) + " " + PasStr(d.z + Noise(0.002), 0, 4) + " 0.002 1 0.002 1 0.002 1");
    // Uncorrelated components with variance 0.000004, which is 0.002², matching the 2 mm noise.
    c.push_back("$SQ 0 1 0.000004");
    c.push_back("$SQ 0 2 0 0.000004");
    c.push_back("$SQ 0 3 0 0 0.000004");
  }
  c.push_back("$$$");
  project.WriteLines("LOTA.EIN", c);
  ASSERT_TRUE(Chain(project)) << project.ReadBytes("LOTA.VDA") << project.ReadBytes("LOTAMAIN.LST");

  // "Rotation um Z-Achse (WGS84)             :      5.012"   +-  0.180"   0 + +"
  struct Parameter {
    double value = 0, sigma = 0;
    std::string marks;
  };
  std::map<std::string, std::vector<Parameter>> found;  // by name, per group
  const std::string scale_name = "GPS-Maßstabsfaktor";
  // Only lines with at least 70 characters and a colon in column 40 are parameter lines; the name
  // is the text before column 40 with trailing spaces cut.
  for (const auto& raw : project.ReadLines("LOTA.NDA")) {
    // Converted so that each character is one byte and byte positions match listing columns.
    const std::string line = Utf8ToCp1252(raw);  // one byte per character, for the columns
    if (line.size() < 70 || line[40] != ':') continue;
    const std::string name = Cp1252ToUtf8(line.substr(0, line.find_last_not_of(' ', 39) + 1));
    if (name.rfind("Rotation um", 0) != 0 && name != scale_name) continue;
    // The unit after value and sigma is one character wide for rotations and three for the scale.
    const std::size_t unit = name[0] == 'R' ? 1 : 3;  // '"' or "ppm"
    Parameter x;
    // The value is read from columns 41 to 51. For a rotation the sigma starts at 52 + 1 + 6 = 59
    // and the marks at 59 + 6 + 1 + 4 = 70; for the scale at 61 and 74.
    x.value = std::atof(line.substr(41, 11).c_str());
    x.sigma = std::atof(line.substr(52 + unit + 6, 6).c_str());
    x.marks = line.substr(52 + unit + 6 + 6 + unit + 4);
    found[name].push_back(x);
  }
  // Three rotations and the scale, each name found once per group.
  ASSERT_EQ(found.size(), 4u) << project.ReadBytes("LOTA.NDA");
  struct Expected {
    std::string name;
    double group0;
  };
  for (const Expected& e : std::vector<Expected>{{"Rotation um X-Achse (WGS84)", 0.0},
                                                 {"Rotation um Y-Achse (WGS84)", 0.0},
                                                 {"Rotation um Z-Achse (WGS84)", 5.0},
                                                 {scale_name, 10.0}}) {
    SCOPED_TRACE(e.name);
    const auto& groups = found[e.name];
    ASSERT_EQ(groups.size(), 2u);
    // Both groups must be within four sigmas, plus 0.001 for rounding, of the value put in: group
    // 0 as turned, group 1 at zero.
    EXPECT_NEAR(groups[0].value, e.group0, 4 * groups[0].sigma + 0.001);
    EXPECT_NEAR(groups[1].value, 0.0, 4 * groups[1].sigma + 0.001);
    EXPECT_GT(groups[0].sigma, 0.0);
    // The marks are checked only for the Z rotation and the scale, the two parameters with a
    // nonzero value in group 0.
    if (e.group0 != 0.0) {
      // Significant in group 0, and group 0 differs from group 1; group 1 is not significant.
      EXPECT_EQ(groups[0].marks, " + +");
      EXPECT_EQ(groups[1].marks, " + -");
    }
  }
}

TEST_F(NetworkTypes, MixedAndCartesianNetworksWithGpsVectors) {
  // Types 3 and 51 (grid coordinates with heights), 50 (geographic with heights) and 6 (cartesian):
  // true positions, cartesian coordinates from them on GRS 80, vectors between neighbours with a
  // full covariance matrix, and for the mixed types height differences as well.
  for (const int type : {3, 51, 50, 6}) {
    SCOPED_TRACE(type);
    TestProject project;
    const Ellipsoid e = EllipsoidRecord(6, 50.0);
    const int n = kSide * kSide;
    std::vector<double> y(n), x(n), h(n), lat(n), lon(n);
    std::vector<CartesianPoint> xyz(n);
    for (int i = 0; i < n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      y[k] = 3500000 + 300.0 * (i % kSide) + Noise(20);
      x[k] = 5540000 + 300.0 * (i / kSide) + Noise(20);
      h[k] = 200 + 30 * std::uniform_real_distribution<double>(0, 1)(rng);
      // Grid coordinates go to latitude and longitude by Gauss-Krüger on GRS 80, then with the
      // height to cartesian coordinates, so all three forms describe the same true points.
      const GeographicPoint g = GridToGeographic(Projection::kGaussKrueger, x[k], y[k], e);
      lat[k] = g.latitude;
      lon[k] = g.longitude;
      xyz[k] = GeographicToCartesian(lat[k], lon[k], h[k], e);
    }
    std::vector<std::string> c = {"$RD 0 65", "$NT " + std::to_string(type) + " 0 0 1 1 0", "$EL 6 50.0", "$KS 9 0",
                                  "$MH 2 0.002 0 0 0 0"};
    auto dms = [](double deg) {
      const double d = std::floor(deg), m = std::floor((deg - d) * 60);
      return PasStr(d, 0, 0) + " " + PasStr(m, 0, 0) + " " + PasStr(((deg - d) * 60 - m) * 60, 0, 6);
    };
    for (int i = 0; i < n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      const double off = Corner(i) ? 0.0 : 0.05;
      std::string fields;
      // Cartesian types write X, Y, Z; type 50 writes latitude and longitude in degrees, minutes
      // and seconds with a height; the grid types write Y, X and height, each 5 cm off for new
      // points.
      if (type == 6) {
        fields = PasStr(xyz[k].x + off, 0, 4) + " " + PasStr(xyz[k].y - off, 0, 4) + " " + PasStr(xyz[k].z + off, 0, 4) +
                 " 0 0 0";
      } else if (type == 50) {
        fields = dms(lat[k] + off / e.M * 57.295779513082320877) + " " + dms(lon[k]) + " " + PasStr(h[k] + off, 0, 4) +
                 " 0 0 0 0 0";
      } else {
        fields = PasStr(y[k] + off, 0, 4) + " " + PasStr(x[k] - off, 0, 4) + " " + PasStr(h[k] + off, 0, 4) + " 0 0 0 0 0";
      }
      c.push_back(std::string(Corner(i) ? "$FP " : "$NP ") + Num(Name(i)) + "0 " + fields);
    }
    int session = 0;
    for (auto [a, b] : Lines()) {
      const auto& p = xyz[static_cast<std::size_t>(a)];
      const auto& q = xyz[static_cast<std::size_t>(b)];
      c.push_back("$SH " + std::to_string(++session) + " 1 Session");
      c.push_back("$SV 1 0 " + Name(a) + " " + Name(b) + " 0 0 " + PasStr(q.x - p.x + Noise(0.003), 0, 4) + " " +
                  PasStr(q.y - p.y + Noise(0.003), 0, 4) + " " + PasStr(q.z - p.z + Noise(0.003), 0, 4) +
                  " 0.003 1 0.003 1 0.003 1");
      c.push_back("$SQ 0 1 0.000009");
      c.push_back("$SQ 0 2 0.000002 0.000009");
      c.push_back("$SQ 0 3 0.000001 0.000002 0.000009");
    }
    // Only the mixed types also get levelled height differences with 2 mm noise.
    if (type != 6) {
      for (auto [a, b] : Lines()) {
        c.push_back("$DH " + Num(Name(a)) + Num(Name(b)) + "0 0 " +
                    PasStr(h[static_cast<std::size_t>(b)] - h[static_cast<std::size_t>(a)] + Noise(0.002), 0, 5) + " 1 1");
      }
    }
    c.push_back("$$$");
    project.WriteLines("LOTA.EIN", c);
    ASSERT_TRUE(Chain(project)) << project.ReadBytes("LOTA.VDA");
    const auto adjusted = Adjusted(project);
    const auto rows = Rows(project);
    for (int i = 0; i < n; ++i) {
      if (Corner(i)) continue;
      const auto k = static_cast<std::size_t>(i);
      const auto& p = adjusted.at(Name(i));
      const auto& row = rows.at(Name(i));
      // The three coordinate errors in metres: cartesian components, north and east on the
      // ellipsoid with height, or grid X, Y with height.
      double d1, d2, d3;
      if (type == 6) {
        d1 = p.X - xyz[k].x;
        d2 = p.Y - xyz[k].y;
        d3 = p.Z - xyz[k].z;
      } else if (type == 50) {
        d1 = (p.Phi - lat[k]) / 57.295779513082320877 * e.M;
        d2 = (p.Lam - lon[k]) / 57.295779513082320877 * e.N * std::cos(lat[k] / 57.295779513082320877);
        d3 = p.Z - h[k];
      } else {
        d1 = p.X - x[k];
        d2 = p.Y - y[k];
        d3 = p.Z - h[k];
      }
      EXPECT_LT(std::fabs(d1), 4 * row.mX / 1000.0 + 1e-4) << Name(i);
      EXPECT_LT(std::fabs(d2), 4 * row.mY / 1000.0 + 1e-4) << Name(i);
      EXPECT_LT(std::fabs(d3), 4 * row.mH / 1000.0 + 1e-4) << Name(i);
    }
    // VL, VQ, VH are the residuals VX, VY, VZ of the measured components turned into the vector's
    // own directions: the same length, and VH their part along the vertical at the mean position.
    std::vector<tables::GpsVectorRow> vectors;
    std::string error;
    ASSERT_TRUE(tables::ReadRows(project.dir(), vectors, error)) << error;
    // One vector row per line, in the order of Lines(); the loop below matches them by index.
    ASSERT_EQ(vectors.size(), Lines().size());
    for (std::size_t v = 0; v < vectors.size(); ++v) {
      const auto& r = vectors[v];
      const auto [a, b] = Lines()[v];
      // Mean latitude and longitude of the vector's ends, in radians.
      const double b_rad = (lat[static_cast<std::size_t>(a)] + lat[static_cast<std::size_t>(b)]) / 2 / 57.295779513082320877;
      const double l_rad = (lon[static_cast<std::size_t>(a)] + lon[static_cast<std::size_t>(b)]) / 2 / 57.295779513082320877;
      // The residual's component along the ellipsoid normal at the mean position, the unit vector
      // (cos b cos l, cos b sin l, sin b).
      const double up = r.VX * std::cos(b_rad) * std::cos(l_rad) + r.VY * std::cos(b_rad) * std::sin(l_rad) +
                        r.VZ * std::sin(b_rad);
      // A rotation keeps the length, so the turned residuals must have the length of VX, VY, VZ.
      EXPECT_NEAR(std::hypot(r.VL, r.VQ, r.VH), std::hypot(r.VX, r.VY, r.VZ), 1e-6) << r.ID;
      EXPECT_NEAR(r.VH, up, 1e-3) << r.ID;
      EXPECT_LT(std::fabs(r.VQ), 20.0) << r.ID;  // mm, as the components
    }
  }
}

}  // namespace
}  // namespace lota::aus
