// kpx_bench <project dir>: times the network plot on a generated project.
//
//   load and draw  control file (the result tables read beside it on a second thread: gross-error
//                  colouring, adjusted points), "show all" and the whole picture (1600 × 1200,
//                  error ellipses, residuals, legend), as kpx --export does
//   redraw         of the whole network ("show all"), and after a pan and after a zoom step
//                  once zoomed in around the centre; the list already loaded
//   DXF and HPGL   KPX.DXF and KPX.PLT of the whole network at 1 : 1000 (the list loaded, every
//                  point kind on), written into the project directory
//   window         the main window's own path with a 1600 × 1200 picture, zoomed in once: a zoom
//                  button, a pan dragged with the mouse, and a pick that hides a point number,
//                  each with the rebuild of the picture it causes
//
// When the project has no result tables yet, KooTABLE (every point with residuals and an error
// ellipse) and STRTABLE (every line, one in a hundred flagged as a gross error) are written first
// and not timed. Each figure is the best of five runs, in seconds.
#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kpx/cad_export.h"
#include "kpx/loading.h"
#include "kpx/picture_export.h"
#include "kpx/renderer.h"
#include "desktop/prompter.h"
#include "main_window.h"
#include "picture_widget.h"
#include "tables/result_tables.h"

namespace {

using lota::kpx::Liste;
namespace tables = lota::tables;

double Best(int runs, const std::function<void()>& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

bool WriteTables(const std::filesystem::path& dir, const Liste& l) {
  const std::array<tables::TableId, 2> ids = {tables::TableId::kPoints, tables::TableId::kDistances};
  std::string error;
  tables::ResultTablesWriter w;
  if (!tables::RecreateTables(dir, ids, error) || !w.Open(dir, ids, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  int id = 0;
  for (const auto& p : l.Points()) {
    tables::PointRow r;
    r.ID = ++id;
    r.PKT = l.GetPktText(p.PNr);
    r.Y = p.XWPu;
    r.X = p.YWPu;
    r.dY = 3 + id % 7;
    r.dX = -2 - id % 5;
    r.A = 8 + id % 4;
    r.B = 4;
    r.Phi = id % 400;
    r.mL = 5;
    if (!w.Append(r, error)) break;
  }
  id = 0;
  for (const auto& k : l.Edges()) {
    tables::DistanceRow r;
    r.ID = ++id;
    r.P1 = l.GetPktText(k.ANr);
    r.P2 = l.GetPktText(k.ENr);
    r.FF = id % 100 == 0;
    if (!w.Append(r, error)) break;
  }
  if (!w.Commit(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Aufruf: kpx_bench <Projektverzeichnis>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::filesystem::path dir = argv[1];
  const std::filesystem::path ein = dir / "LOTA.EIN";
  const lota::kpx::KpxSettings settings;
  const QSize size(1600, 1200);

  if (!std::filesystem::exists(tables::TableFilePath(dir, tables::TableId::kPoints))) {
    const auto r = lota::kpx::LoadControlFile(ein, settings, size.width(), size.height());
    if (!r.ok || !WriteTables(dir, r.list)) return 1;
  }

  auto options_for = [](const lota::kpx::PointResults& results) {
    lota::kpx::RenderOptions o;
    o.results = &results;
    return o;
  };
  auto show = [](Liste& l) {
    l.sw.ShowFL = true;
    l.sw.ShowLGGen = l.sw.ShowLgRes = l.sw.ShowLegende = true;
  };

  int points = 0, lines = 0;
  double read_best = 1e300, draw_best = 1e300;
  auto since = [](std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  const double load_draw = Best(5, [&] {
    auto t0 = std::chrono::steady_clock::now();
    lota::kpx::OpenedPlot r;
    std::string message;
    if (!lota::kpx::OpenPlot(ein, settings, size, r, message)) std::fprintf(stderr, "%s\n", message.c_str());
    read_best = std::min(read_best, since(t0));
    t0 = std::chrono::steady_clock::now();
    show(r.list);
    const QImage img = lota::kpx::RenderImage(r.list, settings, options_for(r.results));
    draw_best = std::min(draw_best, since(t0));
    points = r.list.MaxPkte();
    lines = r.list.MaxKant();
  });

  auto r = lota::kpx::LoadControlFile(ein, settings, size.width(), size.height());
  lota::kpx::PointResults results;
  std::string error;
  lota::kpx::LoadPointResults(dir, results, error);
  show(r.list);
  Liste& l = r.list;
  const double whole = Best(5, [&] {
    l.Alles();
    const QImage img = lota::kpx::RenderImage(l, settings, options_for(results));
  });
  // Zoomed in once around the centre, as a user who works on part of a large network.
  l.ZoomAbout(800, 600, 2.0 / 3.0);
  const double pan = Best(5, [&] {
    l.MoveMe(40, -25);
    const QImage img = lota::kpx::RenderImage(l, settings, options_for(results));
  });
  int step = 0;
  const double zoom = Best(5, [&] {
    l.ZoomAbout(800, 600, (step++ % 2) == 0 ? 2.0 / 3.0 : 1.5);
    const QImage img = lota::kpx::RenderImage(l, settings, options_for(results));
  });
  l.Alles();
  std::size_t dxf_bytes = 0;
  const double cad = Best(5, [&] {
    lota::kpx::CadExportOptions o;
    o.settings = settings;
    std::string message;
    if (!lota::kpx::ExportCad(l, o, dir, message)) std::fprintf(stderr, "%s\n", message.c_str());
  });
  dxf_bytes = std::filesystem::file_size(dir / "KPX.DXF");
  std::printf("%d points, %d lines: load and draw %.3f s, redraw of the whole network %.3f s, "
              "after pan %.3f s, after zoom %.3f s (zoomed in once)\n",
              points, lines, load_draw, whole, pan, zoom);
  std::printf("  of which (best of each) control file with the result tables beside it %.3f s, picture %.3f s\n",
              read_best, draw_best);
  std::printf("  DXF and HPGL export %.3f s (KPX.DXF %.1f MB, KPX.PLT %.1f MB)\n", cad, dxf_bytes / 1e6,
              std::filesystem::file_size(dir / "KPX.PLT") / 1e6);

  // Through the window: the same list, its picture rebuilt by the window's own handlers.
  QTemporaryDir scratch;
  QSettings store(scratch.filePath("KPXINI.ini"), QSettings::IniFormat);
  lota::desktop::ScriptedPrompter prompter;
  lota::kpx::KpxEnvironment env;
  env.prompter = &prompter;
  env.store = &store;
  lota::kpx::KpxWindow window(env);
  if (!window.Open(ein)) return 1;
  for (const char* name : {"FL", "Lagegenauigkeit", "Lageverbesserungen"}) window.Switch(name)->setChecked(true);
  window.List().sw.ShowLegende = true;
  window.PictureResized(size);
  window.ShowAll();
  window.ZoomIn();
  auto* picture = window.Picture();
  auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button) {
    QMouseEvent e(type, QPointF(at), QPointF(at), button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                  Qt::NoModifier);
    QApplication::sendEvent(picture, &e);
  };
  step = 0;
  const double w_zoom = Best(5, [&] { (step++ % 2) == 0 ? window.ZoomIn() : window.ZoomOut(); });
  window.Action("Bild verschieben")->trigger();
  const double w_pan = Best(5, [&] {
    mouse(QEvent::MouseButtonPress, QPoint(800, 600), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(840, 575), Qt::LeftButton);
  });
  window.Action("Punktnummer verstecken")->trigger();
  // The label of the point nearest the centre.
  QPoint label(800, 600);
  std::int64_t best = INT64_MAX;
  for (const auto& t : window.List().Texts()) {
    const std::int64_t d = std::llabs(t.XO - 800) + std::llabs(t.YO - 600);
    if (d < best) {
      best = d;
      label = QPoint(static_cast<int>(t.XO + t.XBiO), static_cast<int>(t.YO + t.YBiO));
    }
  }
  const double w_pick = Best(5, [&] {
    mouse(QEvent::MouseButtonPress, label, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, label, Qt::LeftButton);
  });
  std::printf("  window (1600 x 1200, zoomed in once): zoom button %.3f s, pan by mouse %.3f s, "
              "pick that hides a number %.3f s, each with its redraw\n",
              w_zoom, w_pan, w_pick);
  return 0;
}
