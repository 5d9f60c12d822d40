// The kpx program end to end: pictures written headless, and the exit codes.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixture.h"
#include "kpx/picture_export.h"
#include "kpx/plot_file.h"

namespace lota::kpx {
namespace {

using testing::ProjectDir;

// The outcome of one program run: its exit code, or −1 when the process did not end normally, and
// all it wrote to standard error, which the tests print when a check fails.
struct KpxRun {
  int exit_code;
  std::string err;
};

// Starts the program at KPX_EXE with the given arguments and waits until it ends or 60 seconds
// pass; `home` becomes the configuration directory, so configuration files are looked for in the
// test's own directory.
KpxRun Kpx(const QStringList& args, const std::filesystem::path& home) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With these variables gone no display is reachable, so every run exercises the headless path.
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");  // the program chooses offscreen itself
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.string()));
  p.setProcessEnvironment(env);
  p.start(KPX_EXE, args);
  p.waitForFinished(60000);
  // −1 matches none of the expected codes 0, 1 and 2, so a crashed run cannot pass as a result.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError().toStdString()};
}

TEST(Export, WritesPngAndPdfOfAWholeNetwork) {
  ProjectDir dir;
  const QString ein = QString::fromStdString(testing::TextbookDir("Benning83_DistanceDirection_fix") + "/LOTA.EIN");
  const auto png = dir.Path() / "NET.png";
  KpxRun r = Kpx({"--export", QString::fromStdString(png.string()), "--size", "600x650", ein}, dir.Path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const QImage img(QString::fromStdString(png.string()));
  ASSERT_EQ(img.size(), QSize(600, 650));
  EXPECT_EQ(img.pixel(200, 200), qRgb(0, 0, 0));  // point 1, a fixed point
  EXPECT_EQ(img.pixel(400, 300), qRgb(255, 0, 0));  // line 2–4

  const auto pdf = dir.Path() / "NET.pdf";
  // No --size here; for the PDF only its header bytes are checked.
  r = Kpx({"--export", QString::fromStdString(pdf.string()), "--show", "ellipses,grid,legend", ein}, dir.Path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::ifstream in(pdf, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");

  // A picture that cannot be put in place (here a directory holds its name) fails and leaves
  // nothing behind: the pictures are written under temporary names and renamed when complete.
  for (const char* name : {"TAKEN.pdf", "TAKEN.png"}) {
    // A directory at the target's name makes putting the finished picture in place fail; the check
    // below sees that the directory was left as it was.
    std::filesystem::create_directory(dir.Path() / name);
    r = Kpx({"--export", QString::fromStdString((dir.Path() / name).string()), ein}, dir.Path());
    EXPECT_EQ(r.exit_code, 1) << name << "\n" << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / name));
  }
  // Any entry whose name begins with a dot counts as a leftover temporary and fails the test.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  }

  // A saved plot (any case of the extension) gives the same picture.
  std::string msg;
  std::vector<std::string> warnings;
  const auto kpx = dir.Path() / "net.kpx";
  // Saved from the default-settings network under a lower-case extension; the pixels probed below
  // are the ones the control-file export gave.
  ASSERT_TRUE(WritePlotFile(kpx, testing::LoadFourPoints().list, msg, warnings)) << msg;
  const auto png2 = dir.Path() / "FROM_KPX.png";
  r = Kpx({"--export", QString::fromStdString(png2.string()), "--size", "600x650", QString::fromStdString(kpx.string())},
          dir.Path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const QImage img2(QString::fromStdString(png2.string()));
  EXPECT_EQ(img2.pixel(200, 200), qRgb(0, 0, 0));
  EXPECT_EQ(img2.pixel(200, 300), qRgb(255, 0, 0));
}

// Exit code 2 is a bad command line, 1 a file that cannot be read or written, 0 help and version.
// The cases naming the relative LOTA.EIN expect 2 although that file need not exist, so they hold
// only while arguments are checked before any input is opened.
TEST(Export, ExitCodesForBadCommandLinesAndUnreadableInput) {
  ProjectDir dir;
  const std::string png = (dir.Path() / "x.png").string();
  const auto bad_kpx = dir.Write("BAD.KPX", "too short");
  struct Case {
    QStringList args;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {{"--export", QString::fromStdString(png)}, 2},
      {{"--export", "x.bmp", "LOTA.EIN"}, 2},
      {{"--export", QString::fromStdString(png), "--size", "0x5", "LOTA.EIN"}, 2},
      {{"--export", QString::fromStdString(png), "--show", "everything", "LOTA.EIN"}, 2},
      {{"--size", "10x10", "LOTA.EIN"}, 2},
      {{"--frobnicate"}, 2},
      {{"--export", QString::fromStdString(png), QString::fromStdString((dir.Path() / "NONE.EIN").string())}, 1},
      {{"--export", QString::fromStdString(png), QString::fromStdString(bad_kpx.string())}, 1},
      {{"--export", "/nonexistent/dir/x.png",
        QString::fromStdString(testing::TextbookDir("Benning83_DistanceDirection_fix") + "/LOTA.EIN")}, 1},
      // Printing into a PDF: the scale must be a whole number from 1 to 10^7.
      {{"--print-pdf", "p.pdf", "--scale", "0", "LOTA.EIN"}, 2},
      {{"--print-pdf", "p.pdf", "--scale", "-5", "LOTA.EIN"}, 2},
      {{"--print-pdf", "p.pdf", "--scale", "abc", "LOTA.EIN"}, 2},
      {{"--print-pdf", "p.pdf", "--scale", "", "LOTA.EIN"}, 2},
      {{"--print-pdf", "p.pdf", "--scale", "2.5", "LOTA.EIN"}, 2},
      {{"--print-pdf", "p.png", "LOTA.EIN"}, 2},
      {{"--print-pdf", "p.pdf", "--size", "10x10", "LOTA.EIN"}, 2},
      {{"--print-pdf", "p.pdf", "--export-dxf", "LOTA.EIN"}, 2},
      {{"--print-pdf", "p.pdf"}, 2},
      {{"--print-pdf"}, 2},
      {{"--print-pdf", "/nonexistent/dir/p.pdf",
        QString::fromStdString(testing::TextbookDir("Benning83_DistanceDirection_fix") + "/LOTA.EIN")}, 1},
      {{"--help"}, 0},
      {{"--version"}, 0},
  };
  for (const Case& c : cases) {
    const KpxRun r = Kpx(c.args, dir.Path());
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args.join(' ').toStdString() << "\n" << r.err;
    // Every failing run must say why on standard error.
    if (c.exit_code != 0) {
      EXPECT_FALSE(r.err.empty());
    }
  }
}

TEST(Export, PrintsIntoAPdfAtTheGivenScaleOrNotAtAll) {
  ProjectDir dir;
  const QString ein = QString::fromStdString(testing::TextbookDir("Benning83_DistanceDirection_fix") + "/LOTA.EIN");
  const auto pdf = dir.Path() / "DRUCK.pdf";
  // A whole-number scale within 1 to 10^7 is accepted.
  KpxRun r = Kpx({"--print-pdf", QString::fromStdString(pdf.string()), "--scale", "25000", ein}, dir.Path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::ifstream in(pdf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");

  // A bad scale changes nothing; a name taken by a directory fails and leaves no temporary.
  r = Kpx({"--print-pdf", QString::fromStdString(pdf.string()), "--scale", "0", ein}, dir.Path());
  EXPECT_EQ(r.exit_code, 2);
  // The message names the rejected value.
  EXPECT_NE(r.err.find("0"), std::string::npos);
  std::filesystem::create_directory(dir.Path() / "TAKEN.pdf");
  r = Kpx({"--print-pdf", QString::fromStdString((dir.Path() / "TAKEN.pdf").string()), ein}, dir.Path());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  // The bad-scale run named the same PDF; reading it back byte for byte shows that a refused scale
  // left the earlier file untouched.
  std::ifstream again(pdf, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), bytes);
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  }
}

// FittingScale returns a scale denominator m; one dot of 25.4/1200 mm on paper then covers m/1000
// × 25.4/1200 metres. Here the 4000 m width binds: 4000 m over 9000 dots needs m of about 20 998,
// while the 3000 m height over 13 000 dots would need only about 10 900.
TEST(Export, TheFittingScaleHoldsTheFrameOnThePage) {
  Liste l;
  l.MinXW = 0;
  l.MaxXW = 4000;
  l.MinYW = 0;
  l.MaxYW = 3000;
  const QSize page(9000, 13000);  // dots at 1200 dpi
  const long long m = FittingScale(l, page, 1200);
  const double faktor = m / 1000.0 * 25.4 / 1200;
  EXPECT_LE(4000 / faktor, 9000.0);
  // Scale m − 1 would make each dot cover less ground and the width would spill past the page, so
  // m is the smallest whole scale that fits, to within one dot.
  EXPECT_GT(4000 / (faktor * (m - 1) / m), 9000.0 - 1);
}

}  // namespace
}  // namespace lota::kpx
