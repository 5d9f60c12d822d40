// Printing at a scale: pixels probed on images of a known resolution, the plot's state before and
// after, the print-area frame, and a PDF read back by poppler's tools (outside CI a missing tool
// skips).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <filesystem>
#include <tuple>

#include "fixture.h"
#include "kpx/print.h"

namespace lota::kpx {
namespace {

namespace fs = std::filesystem;
using testing::LoadFourPoints;
using testing::ProjectDir;

RenderOptions FixedClock() {
  RenderOptions o;
  o.clock = [] { return QDateTime(QDate(2024, 5, 17), QTime(10, 30)); };
  return o;
}

QImage Surface(QSize size, double dpi) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::black);  // the print routine clears it
  img.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
  img.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
  return img;
}

// The run of pixels of colour `c` through (x, y) along the row: first and last x.
std::pair<int, int> RowRun(const QImage& img, int x, int y, QRgb c) {
  int a = x, b = x;
  while (a > 0 && img.pixel(a - 1, y) == c) --a;
  while (b + 1 < img.width() && img.pixel(b + 1, y) == c) ++b;
  return {a, b};
}

// Everything of the plot's view a print could change.
struct ViewState {
  double Faktor, XOffset, YOffset;
  int Weite, Hoehe;
  std::vector<std::int64_t> positions;
  bool operator==(const ViewState&) const = default;
};

ViewState StateOf(const Liste& l) {
  ViewState s{l.Faktor, l.XOffset, l.YOffset, l.Weite, l.Hoehe, {}};
  for (const Punkt& p : l.Points()) s.positions.insert(s.positions.end(), {p.XO, p.YO});
  for (const Kante& k : l.Edges()) s.positions.insert(s.positions.end(), {k.XO, k.YO, k.XBiE, k.YBiE});
  for (const PktText& t : l.Texts()) s.positions.insert(s.positions.end(), {t.XO, t.YO, t.XBiO, t.YBiO});
  return s;
}

TEST(Print, ScaleFieldTakesWholeNumbersFromOneToTenMillion) {
  const struct {
    const char* text;
    std::optional<long long> m;
  } cases[] = {{"25000", 25000}, {" 1 ", 1},           {"10000000", 10000000}, {"10000001", std::nullopt},
               {"0", std::nullopt}, {"-5", std::nullopt}, {"abc", std::nullopt},  {"", std::nullopt},
               {"1.5", std::nullopt}, {"1e3", std::nullopt}, {"+5", std::nullopt}, {"25 000", std::nullopt},
               {"99999999999999999999", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(PrintScaleFromText(c.text), c.m) << '"' << c.text << '"';

  // Printing refuses a scale that the field would not give, and draws nothing.
  Liste l = LoadFourPoints().list;
  QImage img = Surface({100, 100}, 600);
  for (long long bad : {0LL, -5LL, 10000001LL}) {
    std::string message;
    EXPECT_FALSE(PrintPicture(img, 600, 600, 96, l, KpxSettings(), bad, FixedClock(), message));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(img.pixel(50, 50), qRgb(0, 0, 0));
  }
}

TEST(Print, AtOneTo25000PointsLieTrueToScaleWithSymbolsScaledToTheSurface) {
  EXPECT_DOUBLE_EQ(PrintFaktor(25000, 600), 25.0 * 25.4 / 600.0);
  EXPECT_NEAR(PrintFaktor(25000, 600), 1.0583333333333333, 1e-15);

  const KpxSettings s;
  Liste l = LoadFourPoints(s).list;
  l.sw.ShowLegende = false;
  // The picture's top-left corner 100 m west of point 1 (0, 1000) and 100 m north of it.
  l.XOffset = -100 - l.MinXW;
  l.YOffset = 1100 - l.MaxYW;
  l.WeltinBild();
  struct Case {
    double dpi;
    int p1, distance, symbol;  // dots
  };
  // 1000 m at 1 : 25000 are 40 mm; the dot's radius HPSize 2 becomes Round(2 * dpi / 96)
  // (25 and 12, half to even), its box 2 r wide.
  for (const Case& c : {Case{1200, 189, 1890, 50}, Case{600, 94, 945, 24}}) {
    QImage img = Surface({2 * c.distance + 200, c.distance / 2}, c.dpi);
    std::string message;
    ASSERT_TRUE(PrintPicture(img, c.dpi, c.dpi, 96, l, s, 25000, FixedClock(), message)) << message;
    const QRgb black = qRgb(0, 0, 0);
    ASSERT_EQ(img.pixel(c.p1, c.p1), black) << c.dpi;
    const auto [a1, b1] = RowRun(img, c.p1, c.p1, black);
    const auto [a2, b2] = RowRun(img, c.p1 + c.distance, c.p1, black);
    EXPECT_EQ(b1 - a1 + 1, c.symbol) << c.dpi;
    EXPECT_EQ(b2 - a2 + 1, c.symbol) << c.dpi;
    EXPECT_EQ((a2 + b2) - (a1 + b1), 2 * c.distance) << c.dpi;
  }
}

TEST(Print, ThePlotKeepsItsViewAndItsSizesOnEverySurface) {
  KpxSettings s;
  s.HPSize = 2;
  for (double dpi : {600.0, 72.0}) {
    Liste l = LoadFourPoints(s).list;
    l.sw.ShowLegende = true;
    l.sw.ShowLgRes = true;  // the residual scale bar, sized by the surface
    l.Legend.Masstab = "25000";  // the legend takes the print scale; nothing else may change
    const ViewState before = StateOf(l);
    const QImage screen = RenderImage(l, s, FixedClock());
    for (int i = 0; i < 2; ++i) {
      QImage img = Surface({1200, 1200}, dpi);
      std::string message;
      ASSERT_TRUE(PrintPicture(img, dpi, dpi, 96, l, s, 25000, FixedClock(), message)) << message;
    }
    EXPECT_TRUE(StateOf(l) == before) << dpi;
    // Symbol sizes do not drift: the screen picture after two prints is the one before.
    EXPECT_TRUE(RenderImage(l, s, FixedClock()) == screen) << dpi;
  }
}

TEST(Print, TheLegendShowsThePrintScaleOnce) {
  const KpxSettings s;
  Liste stale = LoadFourPoints(s).list;
  stale.sw.ShowLegende = true;
  stale.Legend.Masstab = "1000";  // the field was changed after the legend dialog
  Liste current = stale;
  current.Legend.Masstab = "25000";
  QImage a = Surface({1500, 1500}, 300), b = Surface({1500, 1500}, 300);
  std::string message;
  ASSERT_TRUE(PrintPicture(a, 300, 300, 96, stale, s, 25000, FixedClock(), message)) << message;
  ASSERT_TRUE(PrintPicture(b, 300, 300, 96, current, s, 25000, FixedClock(), message)) << message;
  EXPECT_EQ(stale.Legend.Masstab, "25000");
  EXPECT_TRUE(a == b);  // no trace of "1000" under the printed scale
}

TEST(Print, FrameOfThePrintableAreaOnTheScreenPicture) {
  EXPECT_EQ(PrintAreaFrame({4724, 6780}, 600, 600, 25000, 5.0), QSize(1000, 1435));
  EXPECT_EQ(PrintAreaFrame({4724, 6780}, 600, 300, 25000, 5.0), QSize(1000, 2870));
  const std::vector<std::tuple<long long, double, double>> refused = {
      {0, 5.0, 600}, {-5, 5.0, 600}, {25000, 0.0, 600}, {25000, -1.0, 600}, {25000, std::nan(""), 600},
      {25000, 5.0, 0}, {25000, 1e-300, 600}};
  for (const auto& [m, f, dpi] : refused) {
    EXPECT_TRUE(PrintAreaFrame({4724, 6780}, dpi, dpi, m, f).isEmpty()) << m << " " << f << " " << dpi;
  }

  // On a printer the frame is its printable area (not the whole sheet): at the screen's own scale
  // (1 : M on 96 dpi) it is that area in 96 dpi pixels.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(10, 20, 10, 20), QPageLayout::Millimeter);
  const QSize area = printer.pageLayout().paintRectPixels(printer.resolution()).size();
  EXPECT_EQ(PrintAreaFrameFor(printer, 25000, PrintFaktor(25000, 96)),
            QSize(static_cast<int>(std::lround(area.width() * 96.0 / printer.resolution())),
                  static_cast<int>(std::lround(area.height() * 96.0 / printer.resolution()))));
  EXPECT_NEAR(PrintAreaFrameFor(printer, 25000, PrintFaktor(25000, 96)).width(), 718, 1);  // 190 mm

  KpxSettings s;
  s.PPCol = 0x00FF00;
  QImage img(1200, 1600, QImage::Format_RGB32);
  img.fill(Qt::white);
  DrawPrintAreaFrame(img, QSize(1000, 1435), s);
  const QRgb frame = ToQColor(s.PPCol).rgb();
  auto count = [&](int x0, int y0, int dx, int dy, int n) {
    int k = 0;
    for (int i = 0; i < n; ++i) k += img.pixel(x0 + i * dx, y0 + i * dy) == frame ? 1 : 0;
    return k;
  };
  // Dashed edges on the first and last pixel of either axis, nothing beyond.
  const std::vector<std::tuple<int, int, int, int, int>> edges = {
      {0, 0, 1, 0, 1000}, {0, 1434, 1, 0, 1000}, {0, 0, 0, 1, 1435}, {999, 0, 0, 1, 1435}};
  for (const auto& [x0, y0, dx, dy, n] : edges) {
    const int k = count(x0, y0, dx, dy, n);
    EXPECT_GT(k, n / 3) << x0 << "," << y0;
    EXPECT_LT(k, n) << x0 << "," << y0;
  }
  EXPECT_EQ(count(1000, 0, 0, 1, 1600), 0);
  EXPECT_EQ(count(0, 1435, 1, 0, 1200), 0);
  EXPECT_EQ(count(500, 1, 0, 1, 1433), 0);  // inside stays as it was
}

bool InCi() { return qEnvironmentVariable("CI") == "true"; }

std::string RunTool(const QString& program, const QStringList& args, int* exit_code) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  *exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
}

TEST(Print, APdfPageReadBackShowsThePointsAtTheirDistanceOnPaper) {
  const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
  const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
  if (pdfinfo.isEmpty() || pdftoppm.isEmpty()) {
    if (InCi()) FAIL() << "pdfinfo or pdftoppm missing in CI";
    GTEST_SKIP() << "poppler-utils not installed";
  }
  KpxSettings s;
  s.FPCol = 0x00FF00;  // a colour only the two fixed points carry
  Liste l = LoadFourPoints(s).list;
  l.sw.ShowLegende = false;
  ProjectDir dir;
  const fs::path pdf = dir.Path() / "NETZ.pdf";
  std::string message;
  ASSERT_TRUE(PrintToPdf(pdf, l, s, 25000, FixedClock(), 96, message)) << message;

  int code = 0;
  const std::string info = RunTool(pdfinfo, {QString::fromStdString(pdf.string())}, &code);
  ASSERT_EQ(code, 0) << info;
  const auto pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  EXPECT_EQ(QString::fromStdString(info.substr(pages + 6, info.find('\n', pages) - pages - 6)).trimmed(), "1")
      << info;

  // 254 pixels per inch are 10 per mm: 1000 m at 1 : 25000 are 400 pixels.
  const std::string out = RunTool(pdftoppm, {"-r", "254", "-png", "-singlefile", QString::fromStdString(pdf.string()),
                                         QString::fromStdString((dir.Path() / "page").string())}, &code);
  ASSERT_EQ(code, 0) << out;
  const QImage page(QString::fromStdString((dir.Path() / "page.png").string()));
  ASSERT_FALSE(page.isNull());
  // The centres of the green pixels, split into the western and the eastern symbol.
  const QRgb green = qRgb(0, 255, 0);
  double sx[2] = {0, 0}, sy[2] = {0, 0};
  int n[2] = {0, 0};
  std::vector<QPoint> found;
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) {
      if (page.pixel(x, y) == green) found.emplace_back(x, y);
    }
  }
  ASSERT_FALSE(found.empty());
  int min_x = page.width(), max_x = 0;
  for (const QPoint& p : found) {
    min_x = std::min(min_x, p.x());
    max_x = std::max(max_x, p.x());
  }
  for (const QPoint& p : found) {
    const int i = p.x() - min_x < max_x - p.x() ? 0 : 1;
    sx[i] += p.x();
    sy[i] += p.y();
    ++n[i];
  }
  ASSERT_GT(n[0], 20);
  ASSERT_GT(n[1], 20);
  EXPECT_NEAR(sx[1] / n[1] - sx[0] / n[0], 400.0, 1.0);
  EXPECT_NEAR(sy[1] / n[1], sy[0] / n[0], 1.0);
}

TEST(Print, APdfThatCannotBeWrittenLeavesNothingBehind) {
  ProjectDir dir;
  Liste l = LoadFourPoints().list;
  fs::create_directory(dir.Path() / "TAKEN.pdf");
  const struct {
    fs::path pdf;
    long long scale;
  } cases[] = {{dir.Path() / "TAKEN.pdf", 25000}, {dir.Path() / "none" / "x.pdf", 25000}, {dir.Path() / "x.pdf", 0}};
  for (const auto& c : cases) {
    std::string message;
    EXPECT_FALSE(PrintToPdf(c.pdf, l, KpxSettings(), c.scale, FixedClock(), 96, message)) << c.pdf;
    EXPECT_FALSE(message.empty());
  }
  EXPECT_TRUE(fs::is_directory(dir.Path() / "TAKEN.pdf"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.Path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"TAKEN.pdf"});
}

}  // namespace
}  // namespace lota::kpx
