// The figures that the distance and direction rows share with the listing: the bearing of a
// distance comes from the adjusted points, the transverse deviation of a direction is stored in
// millimetres like every other length figure of the tables.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chain_runs.h"
#include "text/encoding.h"
#include "text/number_format.h"
#include "tables/result_tables.h"
#include "test_project.h"

namespace lota::aus {
namespace {

namespace fs = std::filesystem;
using lota::ein::testing::TestProject;
using testing::RunIn;

constexpr double kRho = 63.661977236758134;  // gon per radian

class ObservationRows : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path demo = fs::path(LOTA_TEXTBOOK_DIR) / "Niemeier_DistanceDirection_fix";
    if (!fs::exists(demo)) {
      GTEST_FAIL() << "missing fixture: no textbook networks at " << LOTA_TEXTBOOK_DIR;
    }
    for (const auto& f : fs::directory_iterator(demo)) {
      fs::copy_file(f.path(), project.Path(f.path().filename().string()));
    }
    // Approximate coordinates of Z110 some metres off, so that bearings from them and from the
    // adjusted points differ visibly in the listing.
    auto points = project.ReadLines("PUNKTE.PKT");
    for (auto& l : points) {
      if (l.rfind("$NP Z110", 0) == 0) l = "$NP Z110           0 41375.000 27906.500 0.0 0 0.0 0 0 0";
    }
    project.WriteLines("PUNKTE.PKT", points);
    ASSERT_EQ(RunIn(project.dir(), LOTAEIN_EXE, {"LOTA.EIN"}), 0);
    ASSERT_EQ(RunIn(project.dir(), LOTAMAIN_EXE, {}), 0);
    ASSERT_EQ(RunIn(project.dir(), LOTAAUS_EXE, {"LOTA.EIN"}), 0);
    std::string error;
    ASSERT_TRUE(tables::ReadRows(project.dir(), points_, error)) << error;
    listing_ = project.ReadLines("LOTA.NDA");
  }

  const tables::PointRow& Adjusted(const std::string& name) const {
    for (const auto& p : points_) {
      if (p.PKT == name) return p;
    }
    ADD_FAILURE() << name;
    return points_.front();
  }

  // The listing line of an observation in the section with the title: its running number, and
  // the target padded to `w` after 20 characters (the station is printed on a set's first line only).
  std::string ListingLine(const std::string& section, int id, const std::string& target, int w) const {
    const std::string nr = PasStr(static_cast<long long>(id), 4) + " ";
    const std::string to = PadRight(target, static_cast<std::size_t>(w));
    bool in_section = false;
    for (const auto& l : listing_) {
      in_section = in_section || l.find(section) != std::string::npos;
      if (in_section && l.rfind(nr, 0) == 0 && l.compare(20, to.size(), to) == 0) return l;
    }
    ADD_FAILURE() << section << " " << id;
    return {};
  }

  TestProject project;
  std::vector<tables::PointRow> points_;
  std::vector<std::string> listing_;
};

TEST_F(ObservationRows, BearingOfADistanceIsTakenFromTheAdjustedPoints) {
  std::vector<tables::DistanceRow> rows;
  std::string error;
  ASSERT_TRUE(tables::ReadRows(project.dir(), rows, error)) << error;
  ASSERT_EQ(rows.size(), 7u);
  int off_by_approximation = 0;
  for (const auto& r : rows) {
    const auto& a = Adjusted(r.P1);
    const auto& b = Adjusted(r.P2);
    double t = std::atan2(b.Y - a.Y, b.X - a.X) * kRho;
    if (t < 0) t += 400.0;
    EXPECT_NEAR(r.RI, t, 2e-6) << r.P1 << " - " << r.P2;
    // The listing's RICHTUNG column (7:2, before the marks) shows the same bearing.
    const std::string line = ListingLine("Ergebnisse Streckenmessung", r.ID, r.P2, 15);
    ASSERT_GE(line.size(), 120u) << line;
    EXPECT_EQ(line.substr(113, 7), PasStr(t, 7, 2)) << line;
    off_by_approximation += r.P1 == "Z110" || r.P2 == "Z110";
  }
  EXPECT_EQ(off_by_approximation, 4);
}

TEST_F(ObservationRows, TransverseDeviationIsStoredInMillimetres) {
  std::vector<tables::DirectionRow> rows;
  std::string error;
  ASSERT_TRUE(tables::ReadRows(project.dir(), rows, error)) << error;
  ASSERT_EQ(rows.size(), 7u);
  double largest = 0.0;
  for (const auto& r : rows) {
    // VR in mgon, ST in m: the lateral offset of the residual at the target, in mm.
    EXPECT_NEAR(r.QA, r.VR / 1000.0 / kRho * r.ST * 1000.0, 1e-6) << r.PS << " - " << r.PZ;
    // The listing shows it in metres (9:3) before the distance (10:2).
    const std::string line = ListingLine("Ergebnisse Richtungsmessung", r.ID, r.PZ, 16);
    const std::size_t at = line.find(PasStr(r.ST, 10, 2));
    ASSERT_NE(at, std::string::npos) << line;
    ASSERT_GE(at, 9u);
    EXPECT_NEAR(std::stod(line.substr(at - 9, 9)), r.QA / 1000.0, 5.1e-4) << line;
    largest = std::max(largest, std::fabs(r.QA));
  }
  EXPECT_GT(largest, 1.0);  // at least one direction is off its target by a millimetre or more
}

}  // namespace
}  // namespace lota::aus
