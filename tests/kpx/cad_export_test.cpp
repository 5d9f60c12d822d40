// The DXF and HPGL/2 export: exact instructions for the four-point network at 1 : 25 000 and
// 600 units per inch, world coordinates of every DXF vertex, the file pair written together,
// and the inputs that must not reach a file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "fixture.h"
#include "kpx/cad_export.h"

namespace lota::kpx {
namespace {

namespace fs = std::filesystem;
using testing::ProjectDir;

struct Entity {
  std::string type;
  std::multimap<int, std::string> groups;
  std::string Get(int code) const {
    const auto it = groups.find(code);
    return it == groups.end() ? std::string() : it->second;
  }
  double Real(int code) const { return std::stod(Get(code)); }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
    if (end == std::string::npos) break;
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// The entities between the opening and the closing groups.
std::vector<Entity> Entities(const std::string& dxf) {
  const auto lines = Lines(dxf);
  std::vector<Entity> out;
  EXPECT_EQ(lines.size() % 2, 0u);
  for (std::size_t i = 4; i + 1 < lines.size(); i += 2) {
    const int code = std::stoi(lines[i]);
    if (code == 0) {
      if (lines[i + 1] == "ENDSEC") break;
      out.push_back({lines[i + 1], {}});
    } else if (!out.empty()) {
      out.back().groups.emplace(code, lines[i + 1]);
    }
  }
  return out;
}

Liste FourPointsAllShown() {
  Liste l = testing::LoadFourPoints().list;
  l.sw.ShowFP = l.sw.ShowFL = l.sw.ShowFH = l.sw.ShowNP = true;
  l.Alles();
  return l;
}

CadFiles Build(const Liste& l, const std::string& scale = "25000", double resolution = 600) {
  CadExportOptions o;
  o.scale = scale;
  o.resolution = resolution;
  CadFiles f;
  std::string message;
  EXPECT_TRUE(BuildCadFiles(l, o, f, message)) << message;
  return f;
}

bool HasLine(const std::string& text, const std::string& line) {
  const auto lines = Lines(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(CadExport, FourPointsAtTheSameInstructionsAsThePlotter) {
  const Liste l = FourPointsAllShown();
  const CadFiles f = Build(l);
  // Line 1–3 observed from both ends, with its distance tick; line 1–4 from 1 only.
  for (const char* line : {" PA 945,-949; PD 945,-1886;PU;", " PA 949,-1424;PD 941,-1424; PU;",
                           " PA 948,-948; PD 1417,-1417; PU 1417,-1417; LT; LT-2;PD 1887,-1887;LT;PU;"}) {
    EXPECT_TRUE(HasLine(f.plt, line)) << line << "\n" << f.plt;
  }
  EXPECT_EQ(Lines(f.plt).size(), 18u);
  // The picture is untouched: the export works at its own scale.
  EXPECT_EQ(l.Faktor, FourPointsAllShown().Faktor);

  // DXF: the ticks in world metres across the true midpoints.
  const auto ents = Entities(f.dxf);
  auto has_line = [&](double x1, double y1, double x2, double y2) {
    for (const Entity& e : ents) {
      if (e.type == "LINE" && std::abs(e.Real(10) - x1) < 1e-3 && std::abs(e.Real(20) - y1) < 1e-3 &&
          std::abs(e.Real(11) - x2) < 1e-3 && std::abs(e.Real(21) - y2) < 1e-3) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(has_line(-1, 500, 1, 500));
  EXPECT_TRUE(has_line(499.293, 499.293, 500.707, 500.707));
  // The direct lines run between the points themselves, split at the middle when one-sided.
  EXPECT_TRUE(has_line(0, 1000, 500, 500));
  EXPECT_TRUE(has_line(500, 500, 1000, 0));
  std::map<std::string, int> counts;
  for (const Entity& e : ents) ++counts[e.type + "/" + e.Get(8) + "/" + e.Get(6)];
  EXPECT_EQ(counts, (std::map<std::string, int>{{"LINE/BEOB/CONTINUOUS", 10},
                                                {"LINE/BEOB/ACAD_ISO03W100", 3},
                                                {"POINT/PUNKTE/CONTINUOUS", 4},
                                                {"TEXT/PUNKTNR/CONTINUOUS", 4}}));
  EXPECT_EQ(Lines(f.dxf).size(), 362u);
  // The number formats: the real form, the rotation, the text 2 m east of its point.
  const auto lines = Lines(f.dxf);
  const auto text = std::find(lines.begin(), lines.end(), "TEXT");
  ASSERT_NE(text, lines.end());
  EXPECT_EQ(std::vector<std::string>(text - 1, text + 17),
            (std::vector<std::string>{"  0", "TEXT", "  8", "PUNKTNR", "  6", "CONTINUOUS", " 10",
                                      text[6], " 20", text[8], " 30", " 0.00000000000000E+0000", " 40",
                                      " 2.00000000000000E+0000", "  1", text[14], " 50", "    0.0000"}));
}

TEST(CadExport, TickAcrossTheTrueMidpointAndCircleThenPoint) {
  Liste l;
  for (int i = 1; i <= 2; ++i) {
    Punkt p;
    p.PNr = i;
    p.XWPu = 1000;
    p.YWPu = i == 1 ? 2000 : 2100;
    p.PktTyp = i == 1 ? PunktTyp::Krei : PunktTyp::Pkt;
    l.AddPunkt(p);
  }
  Kante k;
  k.ANr = 1;
  k.ENr = 2;
  k.LAttr = LinieAttr::AR2;
  k.KAttr = kST;
  l.AddKante(k);
  l.Weite = 800;
  l.Hoehe = 600;
  l.FindWorldMinMax();
  l.Alles();
  const auto ents = Entities(Build(l).dxf);
  ASSERT_EQ(ents.size(), 5u);
  EXPECT_EQ(ents[1].type, "LINE");  // after the line itself
  EXPECT_DOUBLE_EQ(ents[1].Real(10), 1001);
  EXPECT_DOUBLE_EQ(ents[1].Real(20), 2050);
  EXPECT_DOUBLE_EQ(ents[1].Real(11), 999);
  EXPECT_DOUBLE_EQ(ents[1].Real(21), 2050);
  // Points: the newest first; the circle is followed by its point at the same place.
  EXPECT_EQ(ents[2].type, "POINT");
  EXPECT_EQ(ents[3].type, "CIRCLE");
  EXPECT_EQ(ents[3].Real(40), 2.0);
  EXPECT_EQ(ents[4].type, "POINT");
  EXPECT_EQ(ents[4].Real(10), 1000);
  EXPECT_EQ(ents[4].Real(20), 2000);
}

TEST(CadExport, EveryVertexOfEveryFigureInWorldMetres) {
  // Left in picture units, a vertex would lie millions of metres from the network.
  const Liste l = testing::GaussKruegerPlot();
  for (const auto& [scale, resolution] : {std::pair{"25000", 600.0}, {"1000", 1016.0}, {"500000", 1016.0}}) {
    const auto ents = Entities(Build(l, scale, resolution).dxf);
    std::map<std::string, int> types;
    for (const Entity& e : ents) {
      ++types[e.type];
      for (const auto& [xc, yc] : {std::pair{10, 20}, {11, 21}}) {
        if (e.groups.count(xc) == 0) continue;
        const double x = e.Real(xc), y = e.Real(yc);
        EXPECT_TRUE(x >= l.MinXW && x <= l.MaxXW && y >= l.MinYW && y <= l.MaxYW)
            << scale << " " << e.type << " on " << e.Get(8) << " at " << x << ", " << y;
      }
    }
    EXPECT_EQ(types["CIRCLE"], 1);
    EXPECT_EQ(types["POINT"], 2);
    EXPECT_EQ(types["TEXT"], 6);
    EXPECT_GT(types["LINE"], 40);
  }
  // A symbol's corner is carried over from its own point: at 1 : 1000 and 1016 units per inch
  // the cross of point 3 has bars of 4 units = 0.1 m about the point exactly.
  const auto ents = Entities(Build(l, "1000", 1016).dxf);
  int bars = 0;
  for (const Entity& e : ents) {
    if (e.type != "LINE" || e.Get(8) != "PUNKTE") continue;
    const double mx = (e.Real(10) + e.Real(11)) / 2, my = (e.Real(20) + e.Real(21)) / 2;
    if (std::abs(mx - 3503010.9) < 0.01 && std::abs(my - 5600990.3) < 0.01) {
      EXPECT_NEAR(std::hypot(e.Real(11) - e.Real(10), e.Real(21) - e.Real(20)), 0.1, 1e-6);
      ++bars;
    }
  }
  EXPECT_EQ(bars, 2);
}

TEST(CadExport, KilometreGridInTheDrawingOnlyOnWholeKilometres) {
  Liste l = testing::GaussKruegerPlot();
  const CadFiles without = Build(l, "25000", 1016);
  l.sw.ShowKMQ = true;
  const CadFiles with = Build(l, "25000", 1016);
  EXPECT_EQ(with.plt, without.plt);
  int lines = 0, labels = 0;
  for (const Entity& e : Entities(with.dxf)) {
    if (e.Get(8) != "GITTER") continue;
    if (e.type == "LINE") {
      ++lines;
      // Taken from the grid's own coordinates, not from rounded picture positions.
      for (int code : {10, 20, 11, 21}) EXPECT_EQ(std::fmod(e.Real(code), 1000.0), 0.0) << e.Get(code);
    } else if (e.type == "TEXT") {
      ++labels;
      EXPECT_DOUBLE_EQ(e.Real(40), 8 * 0.625);  // eight units at 0.625 m per unit
      EXPECT_DOUBLE_EQ(std::fmod(e.Real(10), 1000.0), 5 * 0.625);
    }
  }
  // The window-sized area of 1600 × 1200 units is 1000 m × 750 m at this scale.
  EXPECT_GE(lines, 3);
  EXPECT_GE(labels, 1);
}

TEST(CadExport, SelectionAndNumbersAsWritten) {
  Liste l = FourPointsAllShown();
  // Point 2's number with a label terminator, a line break and quotes in it.
  const auto t = l.FindPktText(2);
  ASSERT_TRUE(t);
  l.RenameText(*t, "12'3\"\x03PU;\r\nX");
  const CadFiles f = Build(l);
  EXPECT_TRUE(HasLine(f.plt, "PA 1900,-935;PD;SI0.2,0.4;LB 12'3\"PU;X\x03;PU;")) << f.plt;
  EXPECT_NE(f.dxf.find("\r\n12'3\"PU;X\r\n"), std::string::npos);

  // All new points off: neither they nor their lines appear.
  Liste off = FourPointsAllShown();
  off.sw.ShowNP = false;
  const CadFiles g = Build(off);
  const auto ents = Entities(g.dxf);
  std::map<std::string, int> types;
  for (const Entity& e : ents) ++types[e.type];
  // Every line of the network touches a new point; the fixed points 1 and 2 stay.
  EXPECT_EQ(types, (std::map<std::string, int>{{"POINT", 2}, {"TEXT", 2}}));
  EXPECT_EQ(Lines(g.plt).size(), 4u);
  EXPECT_EQ(g.plt.find("LB 3"), std::string::npos);

  // An empty plot: the eight lines of the section and an empty plotter file.
  const CadFiles e = Build(Liste());
  EXPECT_EQ(e.dxf, "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
  EXPECT_EQ(e.plt, "");
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CadExport, BothFilesOrNeither) {
  const Liste l = FourPointsAllShown();
  ProjectDir dir;
  dir.Write("KPX.DXF", "old dxf\n");
  dir.Write("KPX.PLT", "old plt\n");
  auto untouched = [&](const std::string& why) {
    EXPECT_EQ(Slurp(dir.Path() / "KPX.DXF"), "old dxf\r\n") << why;
    EXPECT_EQ(Slurp(dir.Path() / "KPX.PLT"), "old plt\r\n") << why;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2) << why;
  };
  // Scales that are no positive number, and a bad resolution.
  for (const auto& [scale, resolution] : {std::pair{"abc", 1016.0}, {"0", 1016.0}, {"-25000", 1016.0}, {"", 1016.0},
                                          {"25000x", 1016.0}, {"1e9", 1016.0}, {"nan", 1016.0}, {"25000", 0.0}}) {
    CadExportOptions o;
    o.scale = scale;
    o.resolution = resolution;
    std::string message;
    EXPECT_FALSE(ExportCad(l, o, dir.Path(), message)) << scale;
    EXPECT_FALSE(message.empty());
    untouched(scale);
  }
  // The plotter file's name taken by a directory: the drawing keeps its previous contents too.
  {
    ProjectDir blocked;
    blocked.Write("KPX.DXF", "old dxf\n");
    fs::create_directory(blocked.Path() / "KPX.PLT");
    fs::create_directory(blocked.Path() / "KPX.PLT" / "x");
    std::string message;
    EXPECT_FALSE(ExportCad(l, CadExportOptions(), blocked.Path(), message));
    EXPECT_NE(message.find("KPX.PLT"), std::string::npos) << message;
    EXPECT_EQ(Slurp(blocked.Path() / "KPX.DXF"), "old dxf\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(blocked.Path()), fs::directory_iterator()), 2);
  }
  // A directory that does not exist.
  std::string message;
  EXPECT_FALSE(ExportCad(l, CadExportOptions(), dir.Path() / "missing", message));
  EXPECT_NE(message.find("nicht schreiben"), std::string::npos);
  // A directory without write permission (root writes anyway, so only checked for other users).
  if (::geteuid() != 0) {
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(ExportCad(l, CadExportOptions(), dir.Path(), message));
    fs::permissions(dir.Path(), fs::perms::owner_all);
    untouched("read-only");
  }
  // Two exports in a row leave the second pair only.
  CadExportOptions o;
  o.scale = "25000";
  ASSERT_TRUE(ExportCad(l, o, dir.Path(), message)) << message;
  o.scale = "50000";
  ASSERT_TRUE(ExportCad(l, o, dir.Path(), message)) << message;
  CadFiles second;
  ASSERT_TRUE(BuildCadFiles(l, o, second, message));
  EXPECT_EQ(Slurp(dir.Path() / "KPX.DXF"), second.dxf);
  EXPECT_EQ(Slurp(dir.Path() / "KPX.PLT"), second.plt);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace lota::kpx
