// The whole chain on the published textbook networks: preprocessor, solver, free-network datum,
// postprocessor, repeated while the postprocessor asks for another pass; the adjusted
// coordinates must equal the published ones to their last digit.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/point_table.h"
#include "chain_runs.h"
#include "tables/result_tables.h"
#include "test_project.h"

namespace lota::aus {
namespace {

namespace fs = std::filesystem;
using lota::ein::testing::TestProject;
using testing::RunIn;
using testing::StatisticsSheet;

struct Published {
  std::map<std::string, std::vector<double>> values;  // northing, easting, or the height
  int decimals = 4;
};

Published ReadExpected(const fs::path& file) {
  Published out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, number;
    fields >> name;
    std::vector<double> v;
    while (fields >> number) {
      v.push_back(std::stod(number));
      const auto dot = number.find('.');
      if (dot != std::string::npos) out.decimals = static_cast<int>(number.size() - dot - 1);
    }
    out.values[name] = v;
  }
  return out;
}

// Runs the chain; returns the number of passes, 0 when a program failed, -1 when the network
// needs a program that is not built.
int RunChain(const TestProject& project, std::string& failure) {
  for (int pass = 1; pass <= 12; ++pass) {
    const std::vector<std::string> ein_args =
        pass == 1 ? std::vector<std::string>{"LOTA.EIN"} : std::vector<std::string>{"LOTA.EIN", "NUL"};
    if (int rc = RunIn(project.dir(), LOTAEIN_EXE, ein_args); rc != 0) {
      failure = "lotaein " + std::to_string(rc);
      return 0;
    }
    if (int rc = RunIn(project.dir(), LOTAMAIN_EXE, {}); rc != 0) {
      failure = "lotamain " + std::to_string(rc);
      return 0;
    }
    if (project.Exists("NFREI.A")) {
      if (std::string(LOTADATR_EXE).empty()) return -1;  // the free-network datum is not built
      if (int rc = RunIn(project.dir(), LOTADATR_EXE, {}); rc != 0) {
        failure = "lotadatr " + std::to_string(rc);
        return 0;
      }
    }
    const int rc = RunIn(project.dir(), LOTAAUS_EXE, {"LOTA.EIN"});
    if (rc == 0) return pass;
    if (rc != 2) {
      failure = "lotaaus " + std::to_string(rc);
      return 0;
    }
  }
  failure = "no end after 12 passes";
  return 0;
}

TEST(Chain, TextbookNetworksGiveThePublishedCoordinates) {
  const fs::path root = LOTA_TEXTBOOK_DIR;
  if (!fs::exists(root)) {
    GTEST_FAIL() << "missing fixture: no textbook networks at " << root;
  }
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (!fs::exists(entry.path() / "LOTA.EIN")) continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    TestProject project;
    for (const auto& f : fs::directory_iterator(entry.path())) {
      fs::copy_file(f.path(), project.Path(f.path().filename().string()));
    }
    std::string failure;
    const int passes = RunChain(project, failure);
    if (passes < 0) continue;
    ASSERT_GT(passes, 0) << failure << "\n" << project.ReadBytes("LOTAMAIN.LST");
    const Published expected = ReadExpected(entry.path() / "expected.txt");
    // Half a unit of the last published digit, and the rounding of the published value.
    const double tolerance = 0.5 * std::pow(10.0, -expected.decimals) + 0.7e-4;
    std::map<std::string, PunktTyp> adjusted;
    for (const char* file : {"INPKTE.A", "IFPKTE.A"}) {
      for (const auto& line : project.ReadLines(file)) {
        PunktTyp p;
        ASSERT_TRUE(ParsePointFileLine(line, p)) << line;
        adjusted[p.P] = p;
      }
    }
    for (const auto& [point, values] : expected.values) {
      ASSERT_TRUE(adjusted.count(point)) << point;
      const PunktTyp& p = adjusted[point];
      if (values.size() == 1) {
        EXPECT_NEAR(p.Z, values[0], tolerance) << point;
      } else {
        EXPECT_NEAR(p.X, values[0], tolerance) << point;
        EXPECT_NEAR(p.Y, values[1], tolerance) << point;
      }
    }
    // The statistics sheet: the redundancy numbers add up to f, and the Σ p v² of the sections to
    // the solver's Ω.
    std::map<std::string, double> sheet;
    for (const auto& line : project.ReadLines("LOTA.NDA")) {
      const auto colon = line.find(':');
      if (colon == 40) sheet[line.substr(0, 40)] = std::atof(line.substr(41).c_str());
    }
    auto value = [&](const std::string& label) {
      std::string key = label;
      key.resize(40, ' ');
      EXPECT_TRUE(sheet.count(key)) << label;
      return sheet[key];
    };
    // The a-priori 30 m of the new points takes a small share of the redundancy (the sum of
    // q/30² over their coordinates): up to 0.006 where connection points are weighted with 1 m.
    EXPECT_NEAR(value("Summe Teilredundanzen"), value("Redundanz"), 0.01);
    const double omega = value("Summe PVV (Kontrolle)");
    EXPECT_NEAR(value("Summe PVV aus Fehlergleichungen"), omega, 1e-4 * std::max(1.0, omega));
    const double m0 = value("Mittlerer Fehler m0");
    EXPECT_NEAR(m0 * m0 * value("Redundanz"), omega, 1e-3 * std::max(1.0, omega));

    // The same figures in the result tables: the adjusted coordinates in KooTABLE (the point files
    // hold them to 0.1 mm), and the
    // redundancy numbers of the observations in STRTABLE, RTGTABLE and DHTABLE.
    std::string error;
    std::vector<tables::PointRow> points;
    ASSERT_TRUE(tables::ReadRows(project.dir(), points, error)) << error;
    std::map<std::string, tables::PointRow> by_name;
    for (const auto& r : points) by_name[r.PKT] = r;
    for (const auto& [point, values] : expected.values) {
      ASSERT_TRUE(by_name.count(point)) << point;
      const PunktTyp& p = adjusted[point];
      const tables::PointRow& r = by_name[point];
      if (values.size() == 1) {
        EXPECT_NEAR(r.H, p.Z, 0.51e-4) << point;
      } else {
        EXPECT_NEAR(r.X, p.X, 0.51e-4) << point;
        EXPECT_NEAR(r.Y, p.Y, 0.51e-4) << point;
      }
    }
    double table_r = 0.0, sheet_r = 0.0;
    std::vector<tables::DistanceRow> distances;
    std::vector<tables::DirectionRow> directions;
    std::vector<tables::HeightDifferenceRow> heights;
    ASSERT_TRUE(tables::ReadRows(project.dir(), distances, error)) << error;
    ASSERT_TRUE(tables::ReadRows(project.dir(), directions, error)) << error;
    ASSERT_TRUE(tables::ReadRows(project.dir(), heights, error)) << error;
    for (const auto& r : distances) table_r += r.EV / 100.0;
    for (const auto& r : directions) table_r += r.EV / 100.0;
    for (const auto& r : heights) table_r += r.EV / 100.0;
    const auto labelled = StatisticsSheet(project);
    for (const char* kind : {"Redundanz Strecken", "Redundanz Richtungen", "Redundanz Höhenunterschiede"}) {
      if (labelled.count(kind)) sheet_r += labelled.at(kind);
    }
    EXPECT_NEAR(table_r, sheet_r, 1e-3);
    EXPECT_GT(table_r, 0.0);
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace lota::aus
