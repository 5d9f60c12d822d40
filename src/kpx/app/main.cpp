// kpx: the network plot. With --export it writes the picture of a whole network as PNG or PDF
// without a window, with --print-pdf it prints it at a scale into a PDF file, with --export-dxf it
// writes the DXF and HPGL/2 files; otherwise it opens the main window with the plot.
#include <QApplication>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "desktop/editor.h"
#include "desktop/prompter.h"
#include "kpx/cad_export.h"
#include "kpx/picture_export.h"
#include "kpx/print.h"
#include "kpx/renderer.h"
#include "kpx/settings.h"
#include "main_window.h"
#include "text/encoding.h"
#include "text/file_names.h"
#include "text/version.h"

namespace lota::kpx {
namespace {

void Say(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// The PDF at scale 1 : M on an A4 page, the whole network from the page's corner; the default M
// is the largest scale at which the network's frame fits the page.
bool ExportPdf(Liste list, const KpxSettings& settings, const PointResults& results, std::optional<long long> scale,
               const std::filesystem::path& path, std::string& message) {
  return WritePdf(
      path,
      [&](QPrinter& printer, std::string& why) {
        QPainter painter;
        (void)why;
        if (!painter.begin(&printer)) return false;
        const double dpi = printer.resolution();
        const QRect area(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
        const long long m = scale ? *scale : FittingScale(list, area.size(), dpi);
        list.XOffset = 0;
        list.YOffset = 0;
        list.Faktor = (static_cast<double>(m) / 1000.0) * 25.4 / dpi;
        list.Weite = area.width();
        list.Hoehe = area.height();
        list.WeltinBild();
        list.Legend.Masstab = std::to_string(m);
        RenderOptions o;
        o.results = &results;
        o.printer = true;
        o.Druckfaktor = dpi / ScreenDpi();  // printer dots per screen pixel
        RenderPicture(painter, &printer, area, list, settings, o);
        return painter.end();
      },
      message);
}

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string message;
  const auto cl = ParseCommandLine(args, message);
  if (!cl) {
    Say("kpx: " + message);
    std::fputs(Usage(), stderr);
    return 2;
  }
  if (cl->help) {
    std::fputs(Usage(), stdout);
    return 0;
  }
  if (cl->version) {
    std::printf("kpx %s\n", kVersionText);
    return 0;
  }
  const bool headless = cl->picture.has_value() || cl->cad || cl->print_pdf.has_value();
  if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  const auto store = OpenUserSettings();
  const KpxSettings settings = LoadSettings(*store);

  if (!headless) {
    desktop::WidgetPrompter prompter(nullptr);
    desktop::SystemLauncher launcher;
    KpxEnvironment env;
    env.prompter = &prompter;
    env.launcher = &launcher;
    env.store = store.get();
    env.doc_dir = desktop::DocumentationDirectory(ProgramDirectory(), LOTA_SOURCE_DIR);
    KpxWindow w(env);
    // Maximised on the screen's free area (without panels and task bars).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) w.setGeometry(screen->availableGeometry());
    w.showMaximized();
    QApplication::processEvents();  // the picture takes its size before the file is read
    if (!cl->input.empty()) w.Open(cl->input);
    return app.exec();
  }

  OpenedPlot plot;
  if (!OpenPlot(cl->input, settings, cl->size, plot, message)) {
    Say("kpx: " + message);
    return 1;
  }
  for (const std::string& m : plot.messages) Say("kpx: " + m);
  ApplyShowList(*cl, plot.list);
  if (cl->print_pdf) {
    // As printed from a window that has just shown the whole network: from its top-left corner
    // at 1 : M, M from --scale, else the print scale kept in the settings, else 25000.
    const long long m =
        cl->print_scale ? *cl->print_scale : StoredPrintScale(*store).value_or(kDefaultPrintScale);
    plot.list.Weite = cl->size.width();
    plot.list.Hoehe = cl->size.height();
    plot.list.Alles();
    RenderOptions o;
    o.results = &plot.results;
    if (!PrintToPdf(*cl->print_pdf, plot.list, settings, m, o, ScreenDpi(), message)) {
      Say("kpx: " + message);
      return 1;
    }
    return 0;
  }
  if (cl->cad) {
    // Every point kind, the whole network in view; the files go next to the input.
    CadExportOptions o;
    o.settings = settings;
    o.picture = cl->size;
    o.resolution = cl->resolution;
    const auto stored = StoredPrintScale(*store);
    o.scale = cl->scale_text ? *cl->scale_text : std::to_string(stored.value_or(kDefaultExportScale));
    plot.list.Weite = cl->size.width();
    plot.list.Hoehe = cl->size.height();
    plot.list.Alles();
    const std::filesystem::path dir = cl->input.parent_path().empty() ? std::filesystem::path(".")
                                                                       : cl->input.parent_path();
    if (!ExportCad(plot.list, o, dir, message)) {
      Say("kpx: " + message);
      return 1;
    }
    std::printf("%s\n", CadExportDoneMessage());
    return 0;
  }
  const bool pdf = AsciiUpper(cl->picture->extension().string()) == ".PDF";
  const bool ok = pdf ? ExportPdf(plot.list, settings, plot.results, cl->scale, *cl->picture, message)
                      : ExportImage(plot.list, settings, plot.results, cl->size, *cl->picture, message);
  if (!ok) {
    Say("kpx: " + message);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace lota::kpx

int main(int argc, char** argv) {
  try {
    return lota::kpx::Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kpx: unexpected error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "kpx: unexpected error\n");
  }
  return 9;
}
