// The adjusted points: the point section, the coordinate list, "$PD", the cadastral list,
// "PKTVERZ.QG" and the KooTABLE rows.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lotaaus/driver.h"
#include "tables/result_tables.h"
#include "chain_runs.h"
#include "test_project.h"

namespace lota::aus {
namespace {

namespace fs = std::filesystem;
using lota::ein::testing::ReadControl;
using lota::ein::testing::TestProject;
using testing::RunIn;

TEST(PointFiles, HeightReferenceCodes) {
  struct Case {
    int geoid, ellipsoid, code;
  };
  const Case cases[] = {{12, 6, 750}, {12, 1, 751}, {13, 6, 771}, {13, 1, 721}, {14, 6, 780},
                        {14, 1, 781}, {1, 1, 710}, {2, 1, 700},   {5, 6, 740},   {3, 1, 3}, {0, 1, 0}};
  for (const auto& c : cases) EXPECT_EQ(HeightReferenceCode(c.geoid, c.ellipsoid), c.code) << c.geoid;
}

TEST(PointFiles, PointSectionListsAndTables) {
  const fs::path demo = fs::path(LOTA_TEXTBOOK_DIR) / "Niemeier_DistanceDirection_fix";
  if (!fs::exists(demo)) {
    GTEST_FAIL() << "missing fixture: no textbook networks at " << LOTA_TEXTBOOK_DIR;
  }
  TestProject project;
  for (const auto& f : fs::directory_iterator(demo)) fs::copy_file(f.path(), project.Path(f.path().filename().string()));
  auto control = project.ReadLines("LOTA.EIN");
  control.insert(control.end() - 1, "$PD PUNKTE.NEU");
  project.WriteLines("LOTA.EIN", control);
  project.WriteLines("KPUNKTE.DAT", {"Z110"});
  ASSERT_EQ(RunIn(project.dir(), LOTAEIN_EXE, {"LOTA.EIN"}), 0);
  ASSERT_EQ(RunIn(project.dir(), LOTAMAIN_EXE, {}), 0);
  ASSERT_EQ(RunIn(project.dir(), LOTAAUS_EXE, {"LOTA.EIN"}), 0);

  // The listing: NEUPUNKTE and ANSCHLUSSPUNKTE, the mark of the control point, the mxy share.
  const auto listing = project.ReadLines("LOTA.NDA");
  int kp = 0, share = 0, headings = 0;
  for (const auto& l : listing) {
    kp += l.size() > 3 && l.compare(l.size() - 3, 3, " KP") == 0 && l.find("Z110") != std::string::npos;
    share += l == "mxy<=0.02 bei    2 Punkten = 100.0%";
    headings += l == "     NEUPUNKTE" || l == "     ANSCHLUSSPUNKTE";
  }
  EXPECT_EQ(kp, 1);
  EXPECT_EQ(share, 1);
  EXPECT_EQ(headings, 2);

  // The coordinate list: three header lines and one line per point.
  const auto list = project.ReadLines("LOTA.KL");
  ASSERT_EQ(list.size(), 3u + 6u);
  EXPECT_EQ(list[0].substr(0, 8), "  2    2");
  EXPECT_EQ(list[3].substr(0, 14), "Z108          ");
  EXPECT_EQ(list[3].substr(list[3].size() - 3), " NP");
  EXPECT_EQ(project.ReadBytes("PKTVERZ.QG"), "0\r\n");

  // "$PD" can be read back as point records with the adjusted coordinates.
  std::vector<std::string> reread = {"$NT 2 0 0 1 1 0", "$KF PUNKTE.NEU", "$$$"};
  TestProject again;
  fs::copy_file(project.Path("PUNKTE.NEU"), again.Path("PUNKTE.NEU"));
  const auto r = ReadControl(again, reread);
  ASSERT_EQ(r.ctx->points.Size(), 6u);
  const long z108 = r.ctx->points.Find("Z108");
  ASSERT_GE(z108, 0);
  EXPECT_NEAR(r.ctx->points[static_cast<std::size_t>(z108)].X, 27816.1166, 6e-4);
  EXPECT_NEAR(r.ctx->points[static_cast<std::size_t>(z108)].Y, 40759.3769, 6e-4);
  EXPECT_FALSE(r.ctx->error);

  // The cadastral list takes only names of digits.
  const auto cadastral = project.ReadLines("LOTA_LST100.ASC");
  ASSERT_EQ(cadastral.size(), 2u + 4u);
  for (std::size_t i = 2; i < cadastral.size(); ++i) EXPECT_EQ(cadastral[i].find('Z'), std::string::npos);

  // KooTABLE: one row per point, the adjusted coordinates and the status.
  std::vector<tables::PointRow> rows;
  std::string error;
  ASSERT_TRUE(tables::ReadRows(project.dir(), rows, error)) << error;
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].PKT, "Z108");
  EXPECT_EQ(rows[0].ST, "NP");
  EXPECT_NEAR(rows[0].X, 27816.1166, 6e-5);
  EXPECT_GT(rows[0].A, 0.0);
  EXPECT_GE(rows[0].A, rows[0].B);
  EXPECT_EQ(rows[5].ST, "FP");
}

}  // namespace
}  // namespace lota::aus
