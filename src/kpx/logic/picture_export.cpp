// The command line and the printer-free part of the picture export.
#include "kpx/picture_export.h"

#include <QImage>
#include <QSaveFile>
#include <QString>
#include <cmath>
#include <future>

#include "kpx/cad_export.h"
#include "kpx/plot_file.h"
#include "kpx/print.h"
#include "records/control_record.h"
#include "text/checked_integer.h"
#include "text/encoding.h"

namespace lota::kpx {
namespace fs = std::filesystem;

const char* Usage() {
  return "Aufruf: kpx [LOTA.EIN|NETZ.KPX]\n"
         "       kpx --export BILD.png|BILD.pdf [--size BxH] [--scale M] [--show LISTE] LOTA.EIN|NETZ.KPX\n"
         "       kpx --export-dxf [--scale M] [--resolution R] [--size BxH] [--show LISTE] LOTA.EIN|NETZ.KPX\n"
         "       (schreibt KPX.DXF und KPX.PLT in das Verzeichnis der Eingabedatei)\n"
         "       kpx --print-pdf DATEI.pdf [--scale M] [--show LISTE] LOTA.EIN|NETZ.KPX\n"
         "       (druckt das ganze Netz im Maßstab 1:M auf eine A4-Seite)\n"
         "LISTE: durch Kommas getrennt aus ellipses,residuals,heights,grid,legend\n"
         "       (ohne --show: ellipses,residuals,legend)\n";
}

// The first pass records every option. The checks between modes come after it, so option order
// doesn't matter. value takes the next argument, and a missing value fails with a message.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& message) {
  CommandLine cl;
  bool size_given = false, scale_given = false, show_given = false, resolution_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) {
        message = a + " ohne Wert";
        return false;
      }
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a == "--version") {
      cl.version = true;
    } else if (a == "--export") {
      if (!value(v)) return std::nullopt;
      cl.picture = fs::path(v);
    } else if (a == "--export-dxf") {
      cl.cad = true;
    } else if (a == "--print-pdf") {
      if (!value(v)) return std::nullopt;
      cl.print_pdf = fs::path(v);
    } else if (a == "--resolution") {
      if (!value(v)) return std::nullopt;
      const auto r = ParsePrintScale(v);
      if (!r || *r > 100000) {
        message = "Ungültige Auflösung: " + v;
        return std::nullopt;
      }
      cl.resolution = *r;
      resolution_given = true;
    } else if (a == "--size") {
      if (!value(v)) return std::nullopt;
      const auto x = v.find('x');
      long long w = 0, h = 0;
      if (x == std::string::npos || !ParseInt(v.substr(0, x), w) || !ParseInt(v.substr(x + 1), h) || w < 1 ||
          h < 1 || w > 20000 || h > 20000) {
        message = "Ungültige Bildgröße: " + v;
        return std::nullopt;
      }
      cl.size = QSize(static_cast<int>(w), static_cast<int>(h));
      size_given = true;
    } else if (a == "--scale") {
      if (!value(v)) return std::nullopt;
      cl.scale_text = v;
      scale_given = true;
    } else if (a == "--show") {
      if (!value(v)) return std::nullopt;
      cl.ellipses = cl.residuals = cl.heights = cl.grid = cl.legend = false;
      std::size_t start = 0;
      // Running while start ≤ size handles the last item even without a trailing comma; empty
      // items such as in "ellipses,,grid" are ignored.
      while (start <= v.size()) {
        const std::size_t end = std::min(v.find(',', start), v.size());
        const std::string item(Trim(std::string_view(v).substr(start, end - start)));
        if (item == "ellipses") cl.ellipses = true;
        else if (item == "residuals") cl.residuals = true;
        else if (item == "heights") cl.heights = true;
        else if (item == "grid") cl.grid = true;
        else if (item == "legend") cl.legend = true;
        else if (!item.empty()) {
          message = "Unbekannt in --show: " + item;
          return std::nullopt;
        }
        start = end + 1;
      }
      show_given = true;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      message = "Unbekannte Option: " + a;
      return std::nullopt;
    } else if (cl.input.empty()) {
      cl.input = a;
    } else {
      message = "Mehr als eine Eingabedatei: " + a;
      return std::nullopt;
    }
  }
  // Help and version return before any other check, even when the other options are invalid.
  if (cl.help || cl.version) return cl;
  // At most one of the three output modes may be given.
  if ((cl.cad ? 1 : 0) + (cl.picture ? 1 : 0) + (cl.print_pdf ? 1 : 0) > 1) {
    message = "--export, --export-dxf und --print-pdf schließen sich aus";
    return std::nullopt;
  }
  if (cl.print_pdf) {
    if (size_given || resolution_given) {
      message = "--size und --resolution nicht mit --print-pdf";
      return std::nullopt;
    }
    if (AsciiUpper(cl.print_pdf->extension().string()) != ".PDF") {
      message = "Druckdatei muss .pdf sein: " + cl.print_pdf->string();
      return std::nullopt;
    }
    if (cl.scale_text) {
      cl.print_scale = PrintScaleFromText(*cl.scale_text);
      if (!cl.print_scale) {
        message = BadPrintScaleMessage(*cl.scale_text);
        return std::nullopt;
      }
    }
    if (cl.input.empty()) {
      message = "Keine Eingabedatei";
      return std::nullopt;
    }
    return cl;
  }
  // Without an export mode, size, scale and show are refused.
  if (!cl.picture && !cl.cad && (size_given || scale_given || show_given)) {
    message = "--size, --scale und --show nur mit --export oder --export-dxf";
    return std::nullopt;
  }
  if (resolution_given && !cl.cad) {
    message = "--resolution nur mit --export-dxf";
    return std::nullopt;
  }
  if (cl.scale_text) {
    // The picture export takes whole scales; the CAD export any positive number.
    long long m = 0;
    const auto cad_scale = ParsePrintScale(*cl.scale_text);
    // The picture export needs a whole scale from 1 to 100000000; the CAD export accepts whatever
    // ParsePrintScale accepts.
    if (cl.cad ? !cad_scale : (!ParseInt(*cl.scale_text, m) || m < 1 || m > 100000000)) {
      message = "Ungültiger Maßstab: " + *cl.scale_text;
      return std::nullopt;
    }
    if (!cl.cad) cl.scale = m;
  }
  if (cl.cad && cl.input.empty()) {
    message = "Keine Eingabedatei";
    return std::nullopt;
  }
  if (cl.picture) {
    const std::string ext = AsciiUpper(cl.picture->extension().string());
    if (ext != ".PNG" && ext != ".PDF") {
      message = "Bild muss .png oder .pdf sein: " + cl.picture->string();
      return std::nullopt;
    }
    if (cl.input.empty()) {
      message = "Keine Eingabedatei";
      return std::nullopt;
    }
  }
  return cl;
}

// Opens either a saved KPX plot or a control file together with its result tables. Messages that
// don't block opening go to out.messages; only a failure to open sets message.
bool OpenPlot(const fs::path& input, const KpxSettings& settings, QSize picture, OpenedPlot& out,
              std::string& message) {
  out = OpenedPlot();
  // With no parent, the result tables are looked up in the current directory.
  const fs::path dir = input.parent_path().empty() ? fs::path(".") : input.parent_path();
  if (AsciiUpper(input.extension().string()) == ".KPX") {
    out.list.Weite = picture.width();
    out.list.Hoehe = picture.height();
    if (!ReadPlotFile(input, out.list, message)) return false;
    // Set again after reading, so the requested picture size wins over whatever the file read
    // left.
    out.list.Weite = picture.width();
    out.list.Hoehe = picture.height();
    std::string error;
    if (!LoadPointResults(dir, out.results, error)) out.messages.push_back(error);
    return true;
  }
  // The result tables are read on a second thread while the control file is read.
  struct Tables {
    NumberPairs flagged;
    PointResults points;
    std::vector<std::string> messages;
  };
  // The thread only reads files in dir and fills its own Tables. get() waits for it before
  // anything is combined, and passes on any exception it threw.
  auto tables = std::async(std::launch::async, [dir] {
    Tables t;
    t.flagged = ReadGrossErrorPairs(dir, t.messages);
    std::string error;
    if (!LoadPointResults(dir, t.points, error)) t.messages.push_back(error);
    return t;
  });
  LoadResult r = LoadControlFile(input, settings, picture.width(), picture.height());
  Tables t = tables.get();
  if (!r.ok) {
    // The loader's first message is used when there is one.
    message = r.messages.empty() ? "Kann Datei " + input.string() + " nicht öffnen!" : r.messages.front();
    return false;
  }
  out.list = std::move(r.list);
  out.messages = std::move(r.messages);
  out.messages.insert(out.messages.end(), t.messages.begin(), t.messages.end());
  // Edges are coloured only after both reads have finished, because colouring needs both the list
  // and the pairs.
  ColourGrossErrors(out.list, t.flagged, settings.GFCol);
  out.results = std::move(t.points);
  return true;
}

void ApplyShowList(const CommandLine& cl, Liste& list) {
  Switches& sw = list.sw;
  // Point kinds, texts and observations are always shown in an export; only the items in the
  // --show list vary.
  sw.ShowFP = sw.ShowFL = sw.ShowFH = sw.ShowNP = true;
  sw.ShowPktText = sw.ShowBeob = true;
  sw.ShowLGGen = cl.ellipses;
  sw.ShowLgRes = cl.residuals;
  sw.ShowHRes = sw.ShowHGen = cl.heights;
  sw.ShowGitter = sw.ShowKMQ = cl.grid;
  sw.ShowLegende = cl.legend;
}

// Returns the scale denominator that fits the frame on the page. Example: 20000 m across 2480 dots
// at 300 dpi gives 8.0645 m per dot ÷ 0.0000846667 m per dot, about 95250.2, rounded up to
// 1:95251.
long long FittingScale(const Liste& list, QSize page, double dpi) {
  const double metres_per_dot = 0.0254 / dpi;
  const double dx = list.MaxXW - list.MinXW, dy = list.MaxYW - list.MinYW;
  const double needed = std::max(dx / std::max(page.width(), 1), dy / std::max(page.height(), 1));
  const auto m = CheckedRound(std::ceil(needed / metres_per_dot));
  return std::clamp<long long>(m.value_or(1), 1, 100000000);
}

// The list is taken by value, so fitting it to the export size leaves the caller's view unchanged.
bool ExportImage(Liste list, const KpxSettings& settings, const PointResults& results, QSize size,
                 const fs::path& path, std::string& message) {
  list.Weite = size.width();
  list.Hoehe = size.height();
  list.Alles();
  // The scale of the picture on a screen of 96 pixels per inch.
  const auto m = CheckedRound(list.Faktor / (0.0254 / 96.0));
  list.Legend.Masstab = m ? std::to_string(*m) : std::string();
  RenderOptions o;
  o.results = &results;
  const QImage image = RenderImage(list, settings, o);
  // Written under a temporary name and renamed: a failed write leaves the previous picture.
  QSaveFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
    message = "Kann Datei " + path.string() + " nicht schreiben!";
    return false;
  }
  return true;
}

}  // namespace lota::kpx
