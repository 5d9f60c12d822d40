// The sheets of the listing after the adjustment: margin on every line, sheet numbers, the legend
// on the first sheet of a section only, no sheet longer than the lines per sheet allow.
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chain_runs.h"
#include "text/number_format.h"
#include "test_project.h"

namespace lota::aus {
namespace {

namespace fs = std::filesystem;
using lota::ein::testing::TestProject;
using testing::RunIn;

std::string Num(const std::string& n) { return n + std::string(15 - n.size(), ' '); }

TEST(ListingLayout, SheetsLegendsAndMargin) {
  // A 6 × 6 grid of points 100 m apart, four of them connection points, with every distance to the
  // right and upper neighbours and the diagonals: 110 distances.
  std::vector<std::string> control = {"$RD 5 65", "$AU Raster", "$NT 2 0 0 1 1 0", "$MS DI 0.003 0 0 0 0",
                                      "$GW 0.05 0.003 0.01 0.1 0.03 0.05 10 80 0.1 3 0.3"};
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 0.003);
  auto name = [](int r, int c) { return "P" + std::to_string(r * 6 + c); };
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 6; ++c) {
      const bool corner = (r == 0 || r == 5) && (c == 0 || c == 5);
      control.push_back(std::string(corner ? "$FP " : "$NP ") + Num(name(r, c)) + "0 " +
                        PasStr(1000.0 + 100 * c + (corner ? 0 : 0.02), 0, 3) + " " +
                        PasStr(2000.0 + 100 * r - (corner ? 0 : 0.01), 0, 3) + " 0 0 0 0 0 0");
    }
  }
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 6; ++c) {
      const int neighbours[3][2] = {{0, 1}, {1, 0}, {1, 1}};
      for (const auto& n : neighbours) {
        const int r2 = r + n[0], c2 = c + n[1];
        if (r2 > 5 || c2 > 5) continue;
        const double s = std::hypot(100.0 * n[0], 100.0 * n[1]) + noise(rng);
        control.push_back("$ST " + Num(name(r, c)) + Num(name(r2, c2)) + PasStr(s, 0, 4) + " 1 DI");
      }
    }
  }
  control.push_back("$$$");
  TestProject project;
  project.WriteLines("LOTA.EIN", control);
  ASSERT_EQ(RunIn(project.dir(), LOTAEIN_EXE, {"LOTA.EIN"}), 0) << project.ReadBytes("LOTA.VDA");
  ASSERT_EQ(RunIn(project.dir(), LOTAMAIN_EXE, {}), 0);
  ASSERT_EQ(RunIn(project.dir(), LOTAAUS_EXE, {"LOTA.EIN"}), 0);

  const auto lines = project.ReadLines("LOTA.NDA");
  ASSERT_GT(lines.size(), 150u);
  int legends = 0, sheet_lines = 0, longest = 0;
  std::vector<std::string> titles;
  for (const auto& l : lines) {
    if (l == "\f") {  // a new sheet
      longest = std::max(longest, sheet_lines);
      sheet_lines = 0;
      continue;
    }
    ++sheet_lines;
    EXPECT_EQ(l.substr(0, 5), "     ") << l;
    if (l == "     V     Verbesserung") ++legends;
    if (l.rfind("     Ergebnisse Streckenmessung Seite ", 0) == 0) titles.push_back(l.substr(5));
  }
  longest = std::max(longest, sheet_lines);
  EXPECT_EQ(legends, 1);  // one section, only its first sheet has the legend
  ASSERT_GE(titles.size(), 2u);
  for (std::size_t i = 0; i < titles.size(); ++i) {
    EXPECT_EQ(titles[i], "Ergebnisse Streckenmessung Seite " + PasStr(static_cast<long long>(i + 1), 3));
  }
  EXPECT_LE(longest, 65 + 2);
}

}  // namespace
}  // namespace lota::aus
