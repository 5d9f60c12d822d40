// A distance falsified by ten times its standard deviation: the Baarda test marks exactly that
// distance, robust estimation down-weights it and ends with the m0 of the clean network; the
// tables hold the rows of the last run only; and the test constants follow the limit record
// wherever it stands in the control file.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/math/distributions/students_t.hpp>
#include <gtest/gtest.h>

#include "text/number_format.h"
#include "tables/result_tables.h"
#include "chain_runs.h"
#include "test_project.h"

namespace lota::aus {
namespace {

namespace fs = std::filesystem;
using lota::ein::testing::TestProject;
using testing::RunIn;

class GrossError : public ::testing::Test {
 protected:
  // A missing fixture must fail in SetUp: in a helper the failure would only leave the helper.
  void SetUp() override {
    if (!fs::exists(fs::path(LOTA_TEXTBOOK_DIR) / "Niemeier_DistanceDirection_fix")) {
      GTEST_FAIL() << "missing fixture: no textbook networks at " << LOTA_TEXTBOOK_DIR;
    }
  }

  // The demo network with "$NT" as given and its third distance (Z108 - 113, σ 5 mm) 50 mm long.
  void Prepare(const std::string& nt, bool falsify = true) {
    const fs::path demo = fs::path(LOTA_TEXTBOOK_DIR) / "Niemeier_DistanceDirection_fix";
    for (const auto& f : fs::directory_iterator(demo)) {
      fs::copy_file(f.path(), project.Path(f.path().filename().string()));
    }
    auto control = project.ReadLines("LOTA.EIN");
    for (auto& l : control) {
      if (l.rfind("$NT", 0) == 0) l = nt;
    }
    project.WriteLines("LOTA.EIN", control);
    if (falsify) {
      auto distances = project.ReadLines("STRECKEN.STR");
      ASSERT_NE(distances[2].find("1517.862"), std::string::npos);
      distances[2].replace(distances[2].find("1517.862"), 8, "1517.912");
      project.WriteLines("STRECKEN.STR", distances);
    }
  }

  // The chain until the postprocessor is done; returns the number of passes (0 on failure).
  int Chain() {
    for (int pass = 1; pass <= 12; ++pass) {
      std::vector<std::string> ein = {"LOTA.EIN"};
      if (pass > 1) ein.push_back("NUL");
      if (RunIn(project.dir(), LOTAEIN_EXE, ein) != 0 || RunIn(project.dir(), LOTAMAIN_EXE, {}) != 0) return 0;
      const int rc = RunIn(project.dir(), LOTAAUS_EXE, {"LOTA.EIN"});
      if (rc == 0) return pass;
      if (rc != 2) return 0;
    }
    return 0;
  }

  double FinalM0() {
    const std::string s = project.ReadBytes("ITERCNT");
    return std::stod(s.substr(s.find(' ')));
  }

  TestProject project;
};

TEST_F(GrossError, BaardaTestMarksExactlyTheFalsifiedDistance) {
  Prepare("$NT 2 0 0 1 1 0");
  ASSERT_EQ(Chain(), 1);
  std::vector<tables::DistanceRow> rows;
  std::string error;
  ASSERT_TRUE(tables::ReadRows(project.dir(), rows, error)) << error;
  ASSERT_EQ(rows.size(), 7u);
  for (const auto& r : rows) {
    EXPECT_EQ(r.FF, r.ID == 3) << r.ID;
  }
  EXPECT_NEAR(rows[2].GF, 50.0, 10.0);  // mm
  const std::string listing = project.ReadBytes("LOTA.NDA");
  EXPECT_NE(listing.find("1 grobe(r) Fehler"), std::string::npos);
}

TEST_F(GrossError, RobustEstimationDownWeightsItAndEndsWithTheCleanM0) {
  // m0 of the network without the falsification (its Baarda adjustment gives 0.966).
  const double clean_m0 = 0.966;
  Prepare("$NT 2 0 0 0 9 0");
  const int passes = Chain();
  ASSERT_GT(passes, 1);
  EXPECT_LE(passes, 10);
  const auto protocol = project.ReadLines("ITERPROT.LST");
  bool down_weighted = false;
  for (const auto& line : protocol) down_weighted |= line.find(" ST   3 Z108") != std::string::npos;
  EXPECT_TRUE(down_weighted) << project.ReadBytes("ITERPROT.LST");
  EXPECT_NEAR(FinalM0(), clean_m0, 0.35 * clean_m0) << project.ReadBytes("ITERPROT.LST");
}

// The comparison value of the t test and δ0 come from Alfa0 and Beta0 of "$GW" and from f of
// "$NT", whichever of the two records comes first: the legend shows t(f − 1, 1 − Alfa0/200), every
// GRZW is δ0·σ/√r with δ0 = t(f − 1, 1 − Alfa0/200) + t(f − 1, Beta0/100) (Boost as the reference),
// and the listing does not depend on the order of the two records.
TEST_F(GrossError, LimitRecordSetsTheTestConstantsWhereverItStands) {
  const std::string limits = "$GW 0.3 0.01 0.03 5 0.03 0.03 10 90 0.1 5 0.0";  // Alfa0 5 %, Beta0 90 %
  std::vector<std::string> listings;
  for (const bool limits_first : {false, true}) {
    SCOPED_TRACE(limits_first ? "$GW before $NT" : "$GW after $NT");
    for (const auto& e : fs::directory_iterator(project.dir())) fs::remove_all(e.path());
    Prepare("$NT 2 0 0 1 1 0");
    std::vector<std::string> control;
    for (const auto& l : project.ReadLines("LOTA.EIN")) {
      if (l.rfind("$GW", 0) == 0) continue;
      if (l.rfind("$NT", 0) == 0 && limits_first) control.push_back(limits);
      control.push_back(l);
      if (l.rfind("$NT", 0) == 0 && !limits_first) control.push_back(limits);
    }
    project.WriteLines("LOTA.EIN", control);
    ASSERT_EQ(Chain(), 1);

    const long long f = static_cast<long long>(testing::StatisticsSheet(project)["Zahl der Freiheitsgrade"]);
    ASSERT_GE(f, 2);
    const boost::math::students_t t(static_cast<double>(f - 1));
    const double critical = boost::math::quantile(t, 0.975);
    const double delta0 = critical + boost::math::quantile(t, 0.90);
    const std::string legend = "TG    Testgröße für T-Test, Vergleichswert T(P=0.975,f= " + std::to_string(f) +
                               "-1) =" + PasStr(critical, 6, 2);
    std::string listing;
    int legends = 0;
    for (const auto& l : project.ReadLines("LOTA.NDA")) {
      if (l.find("Vergleichswert T(") != std::string::npos) {
        EXPECT_NE(l.find(legend), std::string::npos) << l;
        ++legends;
      }
      if (l.rfind("Berechnet: ", 0) != 0) listing += l + "\n";  // the clock differs between runs
    }
    EXPECT_GE(legends, 2);  // distances and directions at least
    listings.push_back(listing);

    std::vector<tables::DistanceRow> rows;
    std::string error;
    ASSERT_TRUE(tables::ReadRows(project.dir(), rows, error)) << error;
    ASSERT_FALSE(rows.empty());
    for (const auto& r : rows) {
      ASSERT_GT(r.EV, 0.0) << r.ID;
      EXPECT_NEAR(r.GRZW * std::sqrt(r.EV / 100.0) / r.VMF, delta0, 1e-3 * delta0) << r.ID;
    }
    // The falsified distance is still the only gross error at the wider level.
    for (const auto& r : rows) EXPECT_EQ(r.FF, r.ID == 3) << r.ID;
  }
  EXPECT_EQ(listings[0], listings[1]);
}

TEST_F(GrossError, TablesHoldTheRowsOfTheLastRunOnly) {
  Prepare("$NT 2 0 0 1 1 0", false);
  ASSERT_EQ(Chain(), 1);
  ASSERT_EQ(RunIn(project.dir(), LOTAAUS_EXE, {"LOTA.EIN"}), 0);  // the same run once more
  std::vector<tables::DirectionRow> directions;
  std::vector<tables::GpsVectorRow> vectors;
  std::string error;
  ASSERT_TRUE(tables::ReadRows(project.dir(), directions, error)) << error;
  ASSERT_TRUE(tables::ReadRows(project.dir(), vectors, error)) << error;
  EXPECT_EQ(directions.size(), 7u);
  EXPECT_TRUE(vectors.empty());
  tables::TableState state;
  ASSERT_TRUE(tables::ReadTableState(project.dir(), tables::TableId::kGpsVectors, state, error)) << error;
  EXPECT_EQ(state, tables::TableState::kComplete);
}

}  // namespace
}  // namespace lota::aus
