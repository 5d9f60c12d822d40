// The solver input written by lotaein, read back with the solver's own readers: numbering of the
// unknowns, pseudo-observations, datum files, the null space, and the passes after the first.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/number_format.h"
#include "records/solver_files.h"
#include "test_project.h"

namespace lota::ein {
namespace {

using testing::TestProject;

std::string Num(const std::string& n) { return n + std::string(15 - n.size(), ' '); }

// Ten points on a circle of 1 km; point 0 observes all others in one set.
std::vector<std::string> TenPoints(const char* nt, const char* first_kind, std::vector<std::string> extra = {}) {
  std::vector<std::string> c = {"$RD 0 60", nt, "$MR 0.0005 0.003", "$MS DI 0.005 0 0 0 0", "$MS EL 0.005 0 0 0 0"};
  for (int i = 0; i < 10; ++i) {
    const double a = i * 0.6283185307179586;
    c.push_back(std::string(i == 0 ? first_kind : "$NP") + " " + Num(std::to_string(100 + i)) + "0 " +
                PasStr(5000 + 1000 * std::sin(a), 0, 3) + " " + PasStr(8000 + 1000 * std::cos(a), 0, 3) +
                " 0 0 0 0 0 0");
  }
  c.push_back("$RS " + Num("100") + "0");
  for (int i = 1; i < 10; ++i) c.push_back("$RZ " + Num(std::to_string(100 + i)) + PasStr(i * 20.0, 0, 4) + " 1 1");
  c.insert(c.end(), extra.begin(), extra.end());
  c.push_back("$$$");
  return c;
}

SolverInput ReadBack(const TestProject& project) {
  SolverInput in;
  std::string error;
  EXPECT_TRUE(ReadSolverInput(project.dir(), in, error)) << error;
  return in;
}

TEST(SolverInput, FreeNetworkWithoutDistances) {
  TestProject project;
  project.WriteLines("LOTA.srt", TenPoints("$NT 2 1 0 1 1 0", "$FP"));
  const auto r = project.RunLotaein({project.Path("LOTA.srt").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const SolverInput in = ReadBack(project);
  EXPECT_EQ(in.kenndat.unknowns, 21);  // 2 × 10 + one orientation
  EXPECT_EQ(in.kenndat.rows, 9);      // no pseudo-observations in a free network
  EXPECT_EQ(in.kenndat.datum_kind, 4);
  EXPECT_EQ(in.kenndat.orientations, 1);
  EXPECT_EQ(project.ReadBytes("NFREI.A"), "4\r\n");
  EXPECT_EQ(project.ReadBytes("ABHGNUM"), "      1\r\n      2\r\n      3\r\n      4\r\n");
  DatumFiles datum;
  std::string error;
  ASSERT_TRUE(ReadDatumFiles(project.dir(), in.kenndat, datum, error)) << error;
  ASSERT_EQ(datum.columns, 4);
  // Every direction row is annulled by every null-space column of NULRAUM: shifts, the rotation
  // (with the orientation unknown's -ρ) and the scale.
  for (std::int64_t row = 0; row < in.xmatdat.Rows(); ++row) {
    for (int c = 0; c < datum.columns; ++c) {
      double dot = 0;
      for (std::int64_t e = in.xmatdat.start[row]; e < in.xmatdat.start[row + 1]; ++e) {
        dot += in.xmatdat.coefficient[e] * datum.nulraum[c * in.kenndat.unknowns + in.xmatdat.unknown[e] - 1];
      }
      EXPECT_NEAR(dot, 0.0, 1e-9) << "row " << row << " column " << c;
    }
  }
  // BMATDAT has no entry at the orientation unknown.
  EXPECT_EQ(datum.bmatdat[2 * in.kenndat.unknowns + 20], 0.0);
  EXPECT_NEAR(datum.nulraum[2 * in.kenndat.unknowns + 20], -63.661977236758134305, 1e-12);
}

TEST(SolverInput, ConnectionPointGivesPseudoObservationsAndNoDatumDefect) {
  TestProject project;
  project.WriteLines("LOTA.srt", TenPoints("$NT 2 0 0 1 1 0", "$FP"));
  ASSERT_EQ(project.RunLotaein({project.Path("LOTA.srt").string()}).exit_code, 0);
  const SolverInput in = ReadBack(project);
  EXPECT_EQ(in.kenndat.datum_kind, 0);
  EXPECT_FALSE(project.Exists("NFREI.A"));
  EXPECT_EQ(in.kenndat.rows, 9 + 20);
  // The pseudo-observations follow in table order: new points 101..109, then connection point 100.
  for (std::int64_t row = 9; row < 29; ++row) {
    ASSERT_EQ(in.xmatdat.start[row + 1] - in.xmatdat.start[row], 1);
    EXPECT_EQ(in.xmatdat.unknown[in.xmatdat.start[row]], row - 9 + 1);
    EXPECT_EQ(in.xmatdat.coefficient[in.xmatdat.start[row]], 1.0);
    EXPECT_EQ(in.ymatdat[row], 0.0);
  }
  EXPECT_NEAR(in.pmatdat[9], 1.0 / (30.0 * 30.0), 1e-15);          // new point, "$MN" preset
  EXPECT_NEAR(in.pmatdat[27], 1.0 / (0.0005 * 0.0005), 1e-6);      // connection point, "$MA"
  // First pass: PMAT0.$ holds every weight, PFAKT 1.0 for every row.
  EXPECT_EQ(project.ReadBytes("PMAT0.$").size(), 29u * 6u);
  EXPECT_EQ(project.ReadBytes("PFAKT").size(), 29u * 6u);
}

TEST(SolverInput, ScaleAndAdditionConstantUnknowns) {
  TestProject project;
  project.WriteLines("LOTA.srt",
                     TenPoints("$NT 2 0 1 1 1 1", "$FP",
                               {"$ST " + Num("100") + Num("101") + "1000.1 1 DI", "$ST " + Num("100") + Num("102") + "1000.2 1 EL"}));
  ASSERT_EQ(project.RunLotaein({project.Path("LOTA.srt").string()}).exit_code, 0);
  const SolverInput in = ReadBack(project);
  EXPECT_EQ(in.kenndat.unknowns, 20 + 1 + 1 + 1);
  // Distance rows: four coordinates, the scale (-S) and the addition constant (-1 for the first
  // group of "$MS", 0 for the others).
  for (int d = 0; d < 2; ++d) {
    const std::int64_t row = 9 + d;
    ASSERT_EQ(in.xmatdat.start[row + 1] - in.xmatdat.start[row], 6);
    const std::int64_t b = in.xmatdat.start[row];
    EXPECT_EQ(in.xmatdat.unknown[b + 4], 21);
    EXPECT_NEAR(in.xmatdat.coefficient[b + 4], d == 0 ? -1000.1 : -1000.2, 1e-9);
    EXPECT_EQ(in.xmatdat.unknown[b + 5], 22);
    EXPECT_EQ(in.xmatdat.coefficient[b + 5], d == 0 ? -1.0 : 0.0);
  }
  // The orientation unknown comes last.
  EXPECT_EQ(in.xmatdat.unknown[in.xmatdat.start[1] - 1], 23);
}

TEST(SolverInput, LaterPassesKeepObservingTheGivenConnectionCoordinates) {
  TestProject project;
  project.WriteLines("LOTA.srt", TenPoints("$NT 2 0 0 1 2 0", "$FP", {"$MA 0.01 0.01 0.01"}));
  ASSERT_EQ(project.RunLotaein({project.Path("LOTA.srt").string()}).exit_code, 0);
  // The postprocessor hands back the adjusted coordinates: the connection point moved by 2 mm in
  // the northing, a new point by 5 cm.
  std::vector<std::string> fixed = project.ReadLines("FPUNKTE.A");
  ASSERT_EQ(fixed.size(), 1u);
  PunktTyp p;
  ASSERT_TRUE(ParsePointFileLine(fixed[0], p));
  p.X += 0.002;
  project.WriteLines("IFPKTE.A", {PointFileLine(p)});
  std::vector<std::string> moved;
  for (const auto& line : project.ReadLines("NPUNKTE.A")) {
    PunktTyp q;
    ASSERT_TRUE(ParsePointFileLine(line, q));
    q.X += 0.05;
    moved.push_back(PointFileLine(q));
  }
  project.WriteLines("INPKTE.A", moved);
  project.WriteBytes("ITERCNT", "1 1.00000000000000E+0016\r\n");
  ASSERT_EQ(project.RunLotaein({project.Path("LOTA.srt").string(), "NUL"}).exit_code, 0);
  const SolverInput in = ReadBack(project);
  ASSERT_EQ(in.kenndat.rows, 29);
  EXPECT_NEAR(in.ymatdat[27], -0.002, 1e-9);  // given minus current northing of the connection point
  EXPECT_NEAR(in.ymatdat[28], 0.0, 1e-9);
  for (int row = 9; row < 27; ++row) EXPECT_EQ(in.ymatdat[row], 0.0) << row;  // new points
}

}  // namespace
}  // namespace lota::ein
