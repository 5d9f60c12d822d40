// Building the figure list from control files: points, the lines observations make, sessions,
// include files, bad input, and the gross-error colouring from the result tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "fixture.h"
#include "geodesy/ellipsoid.h"
#include "geodesy/transverse_mercator.h"
#include "kpx/loading.h"
#include "tables/result_tables.h"

namespace lota::kpx {
namespace {

using testing::LoadFourPoints;
using testing::PointLine;
using testing::ProjectDir;

// Observation records written with blanks between their words, rewritten with the point numbers
// in columns 5 to 18 and 20 to 33 ("$RS"/"$RZ"/"$AZ" one number, "$ST"/"$DH"/"$ZD" two).
std::string Records(const std::string& compact) {
  std::string out;
  std::istringstream lines(compact);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key, word;
    words >> key;
    // $ST, $DH and $ZD carry two point numbers, every other key one.
    const int numbers = (key == "$ST" || key == "$DH" || key == "$ZD") ? 2 : 1;
    std::string padded = key;
    for (int i = 0; i < numbers && words >> word; ++i) {
      padded += " " + word;
      // Padding to 18 and then 33 characters puts the blank before each number at column 4 or 19,
      // so the numbers start at columns 5 and 20; a number too long for its field is cut. "$ST B A
      // 100" becomes "$ST B" padded to 18, " A" padded to 33, then " 100".
      padded.resize(static_cast<std::size_t>(18 + 15 * i), ' ');
    }
    while (words >> word) padded += " " + word;
    out += padded + "\n";
  }
  return out;
}

// A Kante reduced to point numbers and its two attributes, so expected edges can be written as
// literals and compared field by field.
struct EdgeView {
  std::string from, to;
  LinieAttr lattr;
  std::uint8_t kattr;
  bool operator==(const EdgeView&) const = default;
};

// The edges in list order (newest first), named by point number.
std::vector<EdgeView> EdgesInListOrder(const Liste& l) {
  std::vector<EdgeView> out;
  // Edges() is walked from its back, so the edge added last comes first; GetPktText turns each
  // index into its point number.
  for (auto it = l.Edges().rbegin(); it != l.Edges().rend(); ++it) {
    out.push_back({l.GetPktText(it->ANr), l.GetPktText(it->ENr), it->LAttr, it->KAttr});
  }
  return out;
}

TEST(Loading, FourPointNetworkGivesItsPointsAndFiveLinesInListOrder) {
  const LoadResult r = LoadFourPoints();
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.messages.empty());
  const Liste& l = r.list;
  ASSERT_EQ(l.MaxPkte(), 4);
  for (const Punkt& p : l.Points()) EXPECT_EQ(p.PktTyp, PunktTyp::Pkt);
  EXPECT_EQ(l.Points()[0].PktArt, PunktArt::FP);
  EXPECT_EQ(l.Points()[2].PktArt, PunktArt::NP);
  EXPECT_EQ(l.Points()[2].PktAttr, PunktAttr::Em);
  const std::vector<EdgeView> expected = {
      {"3", "4", LinieAttr::AR1, kST}, {"2", "4", LinieAttr::AR1, kST}, {"2", "3", LinieAttr::AR2, kST},
      {"1", "4", LinieAttr::AR1, kST}, {"1", "3", LinieAttr::AR2, kST}};
  EXPECT_EQ(EdgesInListOrder(l), expected);
  EXPECT_EQ(r.numbers, (std::vector<std::string>{"1", "2", "3", "4"}));
}

// Each case: the observation records after the points A, B, C; the line A–B afterwards.
TEST(Loading, ObservationsSetTheDirectionStateAndMarkers) {
  struct Case {
    const char* name;
    std::string records;
    EdgeView expected;
  };
  // Points A, B and C lie at (0, 0), (100, 0) and (0, 100); no record touches C, so exactly one
  // edge results.
  const std::vector<Case> cases = {
      {"direction twice from the same end stays one-sided", "$RS A\n$RZ B 1 1 1\n$RZ B 2 1 1\n",
       {"A", "B", LinieAttr::AR1, 0}},
      {"direction from the other end makes it two-sided", "$RS A\n$RZ B 1 1 1\n$RS B\n$RZ A 1 1 1\n",
       {"A", "B", LinieAttr::AR2, 0}},
      {"distance after a direction adds the tick", "$RS A\n$RZ B 1 1 1\n$ST B A 100 1 DI\n",
       {"A", "B", LinieAttr::AR1, kST}},
      {"direction from the far end turns a distance line", "$ST A B 100 1 DI\n$RS B\n$RZ A 1 1 1\n",
       {"B", "A", LinieAttr::AR1, kST}},
      {"height difference from the start point", "$RS A\n$RZ B 1 1 1\n$DH A B 0 0 1.5 1 1\n",
       {"A", "B", LinieAttr::AR1, kDH1}},
      {"height difference from the end point", "$RS A\n$RZ B 1 1 1\n$DH B A 0 0 1.5 1 1\n",
       {"A", "B", LinieAttr::AR1, kDH2}},
      {"height only", "$DH A B 0 0 1.5 1 1\n", {"A", "B", LinieAttr::AST, kDH1}},
      {"unknown target adds nothing", "$RS A\n$RZ X 1 1 1\n$ST A B 100 1 DI\n", {"A", "B", LinieAttr::AST, kST}},
  };
  for (const Case& c : cases) {
    ProjectDir dir;
    const auto ein = dir.Write("LOTA.EIN", "$NT 2 0 0 1 1 0\n" + PointLine("$FP", "A", 0, 0) + "\n" +
                                               PointLine("$NP", "B", 100, 0) + "\n" +
                                               PointLine("$NP", "C", 0, 100) + "\n" + Records(c.records) + "$$$\n");
    const LoadResult r = LoadControlFile(ein, KpxSettings(), 600, 650);
    ASSERT_TRUE(r.ok) << c.name;
    EXPECT_TRUE(r.messages.empty()) << c.name;
    const auto edges = EdgesInListOrder(r.list);
    ASSERT_EQ(edges.size(), 1u) << c.name;
    // The whole edge is compared, so orientation counts: the fourth case expects B → A because the
    // direction was taken at B.
    EXPECT_EQ(edges[0], c.expected) << c.name;
  }
}

TEST(Loading, SessionsAddGpsLinesByWordsAndStopAtTheEndOfTheFile) {
  const std::string points = "$NT 3 0 0 1 1 0\n" + PointLine("$FP", "1001", 0, 0) + "\n" +
                             PointLine("$NP", "1002", 100, 0) + "\n" + PointLine("$NP", "1003", 0, 100) + "\n";
  const std::string sv12 = "$SV 1 0 1001 1002 0 0 100 0 0 0.01 1 0.01 1 0.01 1\n";
  const std::string sv13 = "$SV 2 0 1001 1003 0 0 0 100 0 0.01 1 0.01 1 0.01 1\n";
  {
    // A negative count: as many vector lines as its absolute value.
    ProjectDir dir;
    // The count −2 reads both $SV lines, which name their points by word: 1001 to 1002 and 1001 to
    // 1003.
    const auto ein = dir.Write("LOTA.EIN", points + "$SH 1 -2 Session\n" + sv12 + sv13 + "$$$\n");
    const LoadResult r = LoadControlFile(ein, KpxSettings(), 600, 650);
    ASSERT_EQ(r.list.MaxKant(), 2);
    for (const Kante& k : r.list.Edges()) {
      EXPECT_EQ(k.KAttr, kGPS);
      // A GPS-only line has no direction state and takes the GPS colour rather than the line
      // colour.
      EXPECT_EQ(k.LAttr, LinieAttr::Null);
      EXPECT_EQ(k.Farbe, KpxSettings().GPSCol);
    }
  }
  {
    // More vectors announced than the file holds: reading ends with the file.
    ProjectDir dir;
    // No $$$ either: the file simply ends after one vector.
    const auto ein = dir.Write("LOTA.EIN", points + "$SH 1 5 Session\n" + sv12);
    const LoadResult r = LoadControlFile(ein, KpxSettings(), 600, 650);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.list.MaxKant(), 1);
  }
  {
    // A position-only network does not read sessions.
    ProjectDir dir;
    // The same points, with the "$NT 3" line cut off at its newline and "$NT 2" put in its place.
    const auto ein = dir.Write("LOTA.EIN", "$NT 2 0 0 1 1 0\n" + points.substr(points.find('\n') + 1) +
                                               "$SH 1 -1 Session\n" + sv12 + "$$$\n");
    EXPECT_EQ(LoadControlFile(ein, KpxSettings(), 600, 650).list.MaxKant(), 0);
  }
}

TEST(Loading, IncludeFilesAreReadRelativeToTheControlFileAndNeverInALoop) {
  ProjectDir dir;
  dir.Write("points.pkt", PointLine("$FP", "1", 0, 0) + "\n" + PointLine("$NP", "2", 500, 500) + "\n");
  dir.Write("obs.str", Records("$ST 1 2 700 1 DI"));
  {
    // The include name POINTS.PKT differs in case from the file written as points.pkt, so names
    // are matched without regard to case; both files are found next to the control file.
    const auto ein = dir.Write("LOTA.EIN", "$NT 2 0 0 1 1 0\n$KF POINTS.PKT\n$SF obs.str\n$$$\n");
    const LoadResult r = LoadControlFile(ein, KpxSettings(), 600, 650);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(r.list.MaxPkte(), 2);
    EXPECT_EQ(r.list.MaxKant(), 1);
  }
  {
    // A file that includes itself ends with a message instead of reading for ever.
    const auto ein = dir.Write("SELF.EIN", "$NT 2 0 0 1 1 0\n$KF points.pkt\n$SF SELF.EIN\n" + Records("$ST 1 2 700 1 DI") + "$$$\n");
    const LoadResult r = LoadControlFile(ein, KpxSettings(), 600, 650);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "Kann Datei SELF.EIN nicht öffenen!");
    // Both points from points.pkt are kept although the self-include was refused.
    EXPECT_EQ(r.list.MaxPkte(), 2);
  }
  {
    // A missing point file, also the second one inside a point section, stops reading and
    // keeps what was read.
    const auto ein = dir.Write("MISSING.EIN", "$NT 2 0 0 1 1 0\n$KF points.pkt\n" + PointLine("$FP", "3", 9, 9) +
                                                  "\n$KF nowhere.pkt\n" + Records("$ST 1 2 700 1 DI") + "$$$\n");
    const LoadResult r = LoadControlFile(ein, KpxSettings(), 600, 650);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "Kann Datei nowhere.pkt nicht öffnen!");
    EXPECT_EQ(r.list.MaxPkte(), 3);
    EXPECT_EQ(r.list.MaxKant(), 0);
  }
}

TEST(Loading, BadInputGivesMessagesAndNeverAPictureOffScreen) {
  ProjectDir dir;
  {
    // An empty file: no points, no frame, nothing to fail on.
    const LoadResult r = LoadControlFile(dir.Write("EMPTY.EIN", ""), KpxSettings(), 600, 650);
    // ok stays true: an empty file is not an error.
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.list.MaxPkte(), 0);
  }
  {
    const LoadResult r = LoadControlFile(dir.Path() / "NONE.EIN", KpxSettings(), 600, 650);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages.size(), 1u);
  }
  {
    // Unreadable point lines, a number too long, a repeated number; the section runs into the end
    // of the file, and the frame is still found.
    const auto ein = dir.Write(
        "BAD.EIN", "$NT 2 0 0 1 1 0\n" + PointLine("$FP", "1", 3000, 5000) + "\n$FP 2              0 abc 7\n" +
                       "$FP 123456789012345 0 1 2 0.0 0 0.0 0 0 0\n" + PointLine("$NP", "1", 9000, 9000) + "\n" +
                       PointLine("$NP", "3", 3500, 5500) + "\n");
    // Point 2 fails on "abc", the 15-digit number is refused as well, and the second "1" (as NP at
    // 9000, 9000) is dropped without a message. The frame comes from 1 at (3000, 5000) and 3 at
    // (3500, 5500) alone and reaches out to easting 2000 and northing 6000.
    const LoadResult r = LoadControlFile(ein, KpxSettings(), 600, 650);
    EXPECT_EQ(r.messages, (std::vector<std::string>{"Lesefehler bei Punkt 2", "Lesefehler bei Punkt 123456789012345"}));
    ASSERT_EQ(r.list.MaxPkte(), 2);
    EXPECT_EQ(r.list.Points()[0].PktArt, PunktArt::FP);  // the first section wins
    EXPECT_EQ(r.list.MinXW, 2000);
    EXPECT_EQ(r.list.MaxYW, 6000);
    for (const Punkt& p : r.list.Points()) {
      EXPECT_TRUE(p.XO >= 0 && p.XO < 600 && p.YO >= 0 && p.YO < 650) << p.XO << " " << p.YO;
    }
  }
  {
    // A cartesian point at the axis has no geographic position: refused, never NaN in the frame.
    const auto ein = dir.Write("CART.EIN", "$NT 6 0 0 1 1 0\n$FP 1              0 0 0 0 0 0 0\n"
                                           "$FP 2              0 4000000 700000 4900000 0 0 0\n");
    // Point 2 alone spans the frame; even with a single point Faktor must come out finite.
    const LoadResult r = LoadControlFile(ein, KpxSettings(), 600, 650);
    EXPECT_EQ(r.messages, (std::vector<std::string>{"Lesefehler bei Punkt 1"}));
    ASSERT_EQ(r.list.MaxPkte(), 1);
    EXPECT_TRUE(std::isfinite(r.list.MinXW) && std::isfinite(r.list.Faktor));
  }
}

TEST(Loading, GeographicPointsAreProjectedOnceWithTheEllipsoidAndMeridian) {
  ProjectDir dir;
  const auto ein = dir.Write("LOTA.EIN", "$NT 4 0 0 1 1 0\n$EL 1 50.5\n$KS 9 0\n"
                                         "$FP 1              0 50 0 0 10 0 0 0.0 0 0.0 0 0 0\n$$$\n");
  // $EL and $KS set the ellipsoid and the central meridian; the projected easting and northing
  // must match to the millimetre.
  const LoadResult r = LoadControlFile(ein, KpxSettings(), 600, 650);
  ASSERT_TRUE(r.messages.empty());
  ASSERT_EQ(r.list.MaxPkte(), 1);
  EXPECT_NEAR(r.list.Points()[0].XWPu, 3571686.387, 0.001);
  EXPECT_NEAR(r.list.Points()[0].YWPu, 5540758.788, 0.001);
}

TEST(Loading, CoordinateOrderAndOffsets) {
  ProjectDir dir;
  // "$PF 1": northing before easting; any other value the reverse. Offsets are added.
  for (int order : {0, 1, 2}) {
    const auto ein = dir.Write("LOTA.EIN", "$NT 2 0 0 1 1 0\n$PF " + std::to_string(order) +
                                               "\n$YO 100\n$XO 200\n" + PointLine("$FP", "1", 10, 20) + "\n$$$\n");
    const LoadResult r = LoadControlFile(ein, KpxSettings(), 600, 650);
    ASSERT_EQ(r.list.MaxPkte(), 1);
    const Punkt& p = r.list.Points()[0];
    // $YO is added to the easting and $XO to the northing: with order 1 the line's 10 and 20 swap
    // places, giving 120 and 210; otherwise 110 and 220.
    EXPECT_EQ(p.XWPu, (order == 1 ? 20 : 10) + 100.0) << order;
    EXPECT_EQ(p.YWPu, (order == 1 ? 10 : 20) + 200.0) << order;
  }
}

TEST(Loading, IndicesAreNeverReusedAfterADeletion) {
  Liste l;
  for (int i = 0; i < 3; ++i) {
    Punkt p;
    // NextIndex hands out 1, 2 and 3, and each number text equals its index.
    p.PNr = l.NextIndex();
    l.AddPunkt(p);
    l.AddPktText({p.PNr, std::to_string(p.PNr)});
  }
  l.AddKante({3, 2});
  l.DeletePunkt(*l.FindPunkt("1"));
  EXPECT_EQ(l.MaxPkte(), 2);
  Punkt fresh;
  fresh.PNr = l.NextIndex();
  // 4, not the freed 1: an index once given is not handed out again.
  EXPECT_EQ(fresh.PNr, 4);
  ASSERT_TRUE(l.AddPunkt(fresh));
  l.AddPktText({fresh.PNr, "new"});
  // The line of the old point 3 stays with it; deleting the new point leaves it alone.
  l.DeletePunkt(*l.FindPunkt("new"));
  EXPECT_EQ(l.MaxKant(), 1);
  // SuchPkt looks up by index and FindPunkt by number text; the edge 3–2 is the one left.
  EXPECT_EQ(l.Points()[*l.SuchPkt(3)].PNr, 3);
}

TEST(Loading, HidingKeepsEachNumberOnceSortedAndAllLinesHidden) {
  LoadResult r = LoadFourPoints();
  Liste& l = r.list;
  // "missing" is ignored, the repeated "2" and the later call add nothing twice, and the stored
  // list comes out sorted.
  HidePoints(l, {"4", "2", "2", "missing"});
  HidePoints(l, {"2"});
  EXPECT_EQ(l.HiddenNumbers(), (std::vector<std::string>{"2", "4"}));
  for (const Kante& k : l.Edges()) {
    const bool at_hidden = k.ANr == 2 || k.ENr == 2 || k.ANr == 4 || k.ENr == 4;
    EXPECT_EQ(k.Visible, !at_hidden);
  }
  // Helper points being switched off never brings hidden points back.
  l.sw.ShowHilfP = false;
  EXPECT_FALSE(l.PointShown(l.Points()[*l.FindPunkt("2")]));
  // Showing the whole hidden list empties it and makes every line visible again.
  ShowPoints(l, l.HiddenNumbers());
  EXPECT_TRUE(l.HiddenNumbers().empty());
  for (const Kante& k : l.Edges()) EXPECT_TRUE(k.Visible);
}

TEST(Loading, GrossErrorsColourTheirLinesInEitherOrientation) {
  ProjectDir dir;
  // The tables are written into a copy, so the textbook directory is left unchanged.
  for (const auto& f : std::filesystem::directory_iterator(testing::TextbookDir("Benning83_DistanceDirection_fix"))) {
    std::filesystem::copy_file(f.path(), dir.Path() / f.path().filename());
  }
  std::string error;
  // Only the distance and direction tables exist; the messages must stay empty although the other
  // tables are absent.
  const std::array<tables::TableId, 2> ids = {tables::TableId::kDistances, tables::TableId::kDirections};
  ASSERT_TRUE(tables::RecreateTables(dir.Path(), ids, error)) << error;
  tables::ResultTablesWriter w;
  ASSERT_TRUE(w.Open(dir.Path(), ids, error)) << error;
  tables::DistanceRow flagged;
  flagged.ID = 1;
  flagged.P1 = "4";
  // Stored as 4 → 3 while the line runs 3 → 4, so the match has to work in either orientation.
  flagged.P2 = "3";
  flagged.FF = true;
  tables::DistanceRow plain;
  plain.ID = 2;
  plain.P1 = "1";
  plain.P2 = "3";
  tables::DirectionRow no_line;  // 1 and 2 are not connected: nothing changes
  no_line.ID = 1;
  no_line.PS = "1";
  no_line.PZ = "2";
  no_line.FF = true;
  ASSERT_TRUE(w.Append(flagged, error) && w.Append(plain, error) && w.Append(no_line, error)) << error;
  ASSERT_TRUE(w.Commit(error)) << error;

  LoadResult r = LoadControlFile(dir.Path() / "LOTA.EIN", KpxSettings(), 600, 650);
  std::vector<std::string> messages;
  // The return value counts coloured lines: only 3–4, since 1–3 is not flagged and 1–2 is no line.
  EXPECT_EQ(ApplyGrossErrors(r.list, dir.Path(), 0x123456, messages), 1);
  EXPECT_TRUE(messages.empty());
  for (const Kante& k : r.list.Edges()) {
    const bool is_34 = (k.ANr == 3 && k.ENr == 4);
    EXPECT_EQ(k.Farbe, is_34 ? 0x123456u : KpxSettings().RICol);
  }
}

// Every textbook network and the demo load without a message, with every point inside the
// picture.
TEST(Loading, EveryTextbookNetworkAndTheDemoFitTheirPicture) {
  std::vector<std::filesystem::path> files;
  for (const auto& d : std::filesystem::directory_iterator(LOTA_TEXTBOOK_DIR)) {
    if (std::filesystem::exists(d.path() / "LOTA.EIN")) files.push_back(d.path() / "LOTA.EIN");
  }
  files.push_back(std::filesystem::path(LOTA_DEMO_DIR) / "LOTA.EIN");
  // More than 20 files keeps a wrong directory from passing as an empty loop.
  ASSERT_GT(files.size(), 20u);
  for (const auto& f : files) {
    const LoadResult r = LoadControlFile(f, KpxSettings(), 1600, 1200);
    ASSERT_TRUE(r.ok) << f;
    EXPECT_TRUE(r.messages.empty()) << f << ": " << (r.messages.empty() ? "" : r.messages[0]);
    EXPECT_GT(r.list.MaxPkte(), 0) << f;
    for (const Punkt& p : r.list.Points()) {
      EXPECT_TRUE(p.XO >= 0 && p.XO < 1600 && p.YO >= 0 && p.YO < 1200) << f << " " << p.XO << "," << p.YO;
    }
  }
}

}  // namespace
}  // namespace lota::kpx
