// kpx --export-dxf end to end, with the files read by programs that kpx did not write: ezdxf
// (recover + audit) for KPX.DXF, hp2xx for KPX.PLT, and a small HPGL/2 interpreter
// (cad_clients.py). Outside CI a missing tool skips; in CI it fails.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "fixture.h"
#include "kpx/plot_file.h"

namespace lota::kpx {
namespace {

namespace fs = std::filesystem;
using testing::ProjectDir;

struct ProgramRun {
  int exit_code = -1;
  std::string out, err;
};

// Starts `program` and waits up to 120000 ms for it. A child that cannot start, times out or
// crashes comes back with exit code -1, so callers cannot tell these cases apart.
ProgramRun Start(const QString& program, const QStringList& args, const fs::path& home) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The child inherits none of the test's display settings.
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  // Any configuration the child reads or writes under XDG_CONFIG_HOME stays in `home`, which each
  // test passes as its own project directory.
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.string()));
  p.setProcessEnvironment(env);
  p.start(program, args);
  // On a failed start or a timeout, the default ProgramRun is returned: exit code -1 and empty
  // output.
  if (!p.waitForFinished(120000)) return {};
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
          p.readAllStandardError().toStdString()};
}

ProgramRun Kpx(const QStringList& args, const fs::path& home) { return Start(KPX_EXE, args, home); }

// Only the exact value "true" counts. An unset or other value means a local run, where a missing
// tool skips instead of failing.
bool InCi() { return qEnvironmentVariable("CI") == "true"; }

// Reads the pair in `dir` with the clients; false (and the test skipped or failed) without them.
bool ReadWithClients(const fs::path& dir, QJsonObject& out) {
  // Debian's interpreter, which the python3-ezdxf package installs into.
  const QString python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  // The script gets the project directory both as its argument and as its configuration home.
  const ProgramRun r = Start(python, {KPX_CAD_CLIENTS, QString::fromStdString(dir.string())}, dir);
  // Exit 77 and -1 (no python, timeout or crash) are both treated as missing tools. Locally they
  // only return false; in CI they also add a failure.
  if (r.exit_code == 77 || r.exit_code == -1) {
    if (InCi()) ADD_FAILURE() << "ezdxf or python3 missing in CI: " << r.err;
    return false;
  }
  // Any other non-zero code fails the test, but its output is still parsed.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Output that is not a JSON object yields an empty object, so the function returns false.
  out = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
  return !out.isEmpty();
}

// A missing or non-numeric key reads as 0.
int Count(const QJsonObject& o, const char* key) { return o.value(key).toInt(); }

// Booleans become 1 or 0 and everything else goes through toInt. For example, {"pen_up": true,
// "lines": 18} gives {{"lines", 18}, {"pen_up", 1}}.
std::map<std::string, int> Counts(const QJsonObject& o) {
  std::map<std::string, int> m;
  for (auto it = o.begin(); it != o.end(); ++it) {
    m[it.key().toStdString()] = it->isBool() ? (it->toBool() ? 1 : 0) : it->toInt();
  }
  return m;
}
using Map = std::map<std::string, int>;

// What both clients must agree on for any network: no audit error, every vertex in the world
// frame, the same figures seen in both files, a picture from hp2xx.
void CheckPair(const QJsonObject& j, const Liste& l, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(Count(j, "dxf_errors"), 0);
  const QJsonObject e = j["entities"].toObject(), h = j["hpgl"].toObject(), lt = j["linetypes"].toObject();
  // The frame is read as [min x, max x, min y, max y] and must lie within the list's world extent.
  // A null frame skips this check.
  if (!j["frame"].isNull()) {
    const auto f = j["frame"].toArray();
    EXPECT_GE(f[0].toDouble(), l.MinXW);
    EXPECT_LE(f[1].toDouble(), l.MaxXW);
    EXPECT_GE(f[2].toDouble(), l.MinYW);
    EXPECT_LE(f[3].toDouble(), l.MaxYW);
  }
  // Each DXF figure must have its HPGL/2 counterpart. Lines on the BEOB and PUNKTE layers together
  // equal the HPGL segments.
  EXPECT_EQ(Count(e, "TEXT/PUNKTNR"), Count(h, "labels"));
  EXPECT_EQ(Count(e, "CIRCLE/PUNKTE"), Count(h, "circles"));
  EXPECT_EQ(Count(e, "LINE/BEOB") + Count(e, "LINE/PUNKTE"), Count(h, "segments"));
  EXPECT_EQ(Count(lt, "ACAD_ISO03W100"), Count(h, "dashed"));
  EXPECT_TRUE(h["pen_up"].toBool());
  int texts = 0;
  // Only the texts the list shows are counted, so the DXF must hold exactly the visible point
  // numbers.
  for (const PktText& t : l.Texts()) texts += l.TextShown(t) ? 1 : 0;
  EXPECT_EQ(Count(e, "TEXT/PUNKTNR"), texts);
  // A null png_bytes is treated as hp2xx being absent, as the failure message states.
  if (j["png_bytes"].isNull()) {
    if (InCi()) ADD_FAILURE() << "hp2xx missing in CI";
  } else {
    EXPECT_EQ(Count(j, "hp2xx_exit"), 0);
    EXPECT_GT(Count(j, "png_bytes"), 0);
  }
}

// Copies the entries directly inside `from` with the throwing overload of copy_file. An existing
// target name or a failed copy throws.
void CopyProject(const fs::path& from, const fs::path& to) {
  for (const auto& f : fs::directory_iterator(from)) fs::copy_file(f.path(), to / f.path().filename());
}

TEST(CadClients, EveryTextbookNetwork) {
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(LOTA_TEXTBOOK_DIR)) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    // Each network gets a fresh directory, so no exported pair carries over to the next one.
    ProjectDir dir;
    CopyProject(entry.path(), dir.Path());
    const fs::path ein = dir.Path() / "LOTA.EIN";
    const ProgramRun r = Kpx({"--export-dxf", QString::fromStdString(ein.string())}, dir.Path());
    ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.err;
    EXPECT_NE(r.out.find("Dateien KPX.DXF (DXF-Format) und KPX.PLT (HPGL/2-Format) erzeugt."), std::string::npos);
    QJsonObject j;
    // Skipping on the first network ends the whole test.
    if (!ReadWithClients(dir.Path(), j)) GTEST_SKIP() << "ezdxf not installed";
    // Loads the same control file in-process to get the world extent and text list that the
    // clients' counts are compared against.
    LoadResult loaded = LoadControlFile(ein, KpxSettings(), 1600, 1200);
    ASSERT_TRUE(loaded.ok) << name;
    Liste& l = loaded.list;
    // All four show switches are turned on so that TextShown counts every kind of point.
    l.sw.ShowFP = l.sw.ShowFL = l.sw.ShowFH = l.sw.ShowNP = true;
    CheckPair(j, l, name);
    if (name == "Benning83_DistanceDirection_fix") {
      // Four points, five lines with a distance each, three of them observed from one end.
      EXPECT_EQ(Counts(j["entities"].toObject()), (Map{{"LINE/BEOB", 13}, {"POINT/PUNKTE", 4}, {"TEXT/PUNKTNR", 4}}));
      // The DXF is 362 lines, which is 181 group-code/value pairs.
      EXPECT_EQ(Count(j, "dxf_lines"), 362);
      EXPECT_EQ(Counts(j["linetypes"].toObject()), (Map{{"CONTINUOUS", 18}, {"ACAD_ISO03W100", 3}}));
      EXPECT_EQ(Counts(j["hpgl"].toObject()), (Map{{"lines", 18}, {"segments", 13}, {"dashed", 3}, {"zero", 8},
                                                   {"labels", 4}, {"circles", 0}, {"pen_up", 1}}));
    }
    ++checked;
  }
  // Fewer than 21 checked subdirectories, such as an empty or wrong textbook directory, fails the
  // test.
  EXPECT_GT(checked, 20);
}

TEST(CadClients, GaussKruegerPlotFileWithEverySymbolAndLine) {
  ProjectDir dir;
  const Liste l = testing::GaussKruegerPlot();
  std::string message;
  std::vector<std::string> warnings;
  const fs::path kpx = dir.Path() / "PLOT.KPX";
  ASSERT_TRUE(WritePlotFile(kpx, l, message, warnings)) << message;
  // Both scales write the pair into the same directory, so the second export overwrites the first
  // before it is read.
  for (const char* scale : {"1000", "25000"}) {
    const ProgramRun r = Kpx({"--export-dxf", "--scale", scale, QString::fromStdString(kpx.string())}, dir.Path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    QJsonObject j;
    if (!ReadWithClients(dir.Path(), j)) GTEST_SKIP() << "ezdxf not installed";
    CheckPair(j, l, scale);
    const QJsonObject e = j["entities"].toObject();
    EXPECT_EQ(Count(e, "CIRCLE/PUNKTE"), 1);
    EXPECT_EQ(Count(e, "POINT/PUNKTE"), 2);
    // 2 + 4 + 4 + 3 = 13 lines on PUNKTE.
    EXPECT_EQ(Count(e, "LINE/PUNKTE"), 2 + 4 + 4 + 3);
  }
}

TEST(CadClients, ExitCodesAndNoHalfWrittenPair) {
  ProjectDir dir;
  CopyProject(testing::TextbookDir("Benning83_DistanceDirection_fix"), dir.Path());
  const QString ein = QString::fromStdString((dir.Path() / "LOTA.EIN").string());
  // A number with quotes and control characters.
  {
    std::ifstream in(dir.Path() / "PUNKTE.PKT", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // The 18-character field is swapped for one of the same length, so the file's columns stay in
    // place. If the text is absent, find gives npos and replace throws.
    text.replace(text.find("$NP 4             "), 18, "$NP 4'\"\x01\x7f         ");
    std::ofstream(dir.Path() / "PUNKTE.PKT", std::ios::binary) << text;
  }
  struct Case {
    QStringList args;
    int exit_code;
  };
  // Exit code 2 marks bad or conflicting arguments and 1 a missing control file. In every case no
  // file may be written.
  const std::vector<Case> bad = {
      {{"--export-dxf", "--scale", "0", ein}, 2},
      {{"--export-dxf", "--scale", "abc", ein}, 2},
      {{"--export-dxf", "--scale", "-1000", ein}, 2},
      {{"--export-dxf", "--resolution", "0", ein}, 2},
      {{"--export-dxf", "--resolution", "600"}, 2},
      {{"--resolution", "600", ein}, 2},
      {{"--export-dxf", "--export", "x.png", ein}, 2},
      {{"--export-dxf", QString::fromStdString((dir.Path() / "NONE.EIN").string())}, 1},
  };
  for (const Case& c : bad) {
    const ProgramRun r = Kpx(c.args, dir.Path());
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args.join(' ').toStdString() << "\n" << r.err;
    EXPECT_FALSE(r.err.empty());
    // No case may leave a file behind, so these checks hold after each one.
    EXPECT_FALSE(fs::exists(dir.Path() / "KPX.DXF"));
    EXPECT_FALSE(fs::exists(dir.Path() / "KPX.PLT"));
  }
  const ProgramRun ok = Kpx({"--export-dxf", "--scale", "25000", "--resolution", "600", "--show", "grid", ein}, dir.Path());
  ASSERT_EQ(ok.exit_code, 0) << ok.err;
  std::ifstream plt(dir.Path() / "KPX.PLT", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(plt)), {});
  // In the label, \x01 is dropped and \x7f kept, and \x03 ends it before PU.
  EXPECT_NE(text.find("LB 4'\"\x7f\x03;PU;"), std::string::npos) << text;
  QJsonObject j;
  // Without the clients, the checks here are just left out; the test is not skipped.
  if (ReadWithClients(dir.Path(), j)) {
    EXPECT_EQ(Count(j, "dxf_errors"), 0);
    EXPECT_EQ(Count(j["entities"].toObject(), "TEXT/PUNKTNR"), 4);
  }
  // The drawing's name taken by a directory: exit 1, the previous plotter file stays.
  fs::remove(dir.Path() / "KPX.DXF");
  // A directory with an entry inside takes the drawing's name, so KPX.DXF cannot be written there.
  fs::create_directories(dir.Path() / "KPX.DXF" / "x");
  const ProgramRun blocked = Kpx({"--export-dxf", ein}, dir.Path());
  EXPECT_EQ(blocked.exit_code, 1);
  EXPECT_NE(blocked.err.find("KPX.DXF"), std::string::npos) << blocked.err;
  std::ifstream again(dir.Path() / "KPX.PLT", std::ios::binary);
  // The failed export must leave the plotter file byte for byte as the successful export wrote it.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), text);
  int files = 0;
  for ([[maybe_unused]] const auto& f : fs::directory_iterator(dir.Path())) ++files;
  // Exactly seven entries means no temporary file was left behind.
  EXPECT_EQ(files, 5 + 2);  // the project's five files and the pair, no temporaries
}

}  // namespace
}  // namespace lota::kpx
