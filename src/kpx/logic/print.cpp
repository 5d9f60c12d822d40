// Printing at a chosen scale, the print-area frame and the PDF file through QPrinter.
#include "kpx/print.h"

#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPen>
#include <QPrinter>
#include <QScreen>
#include <charconv>
#include <cmath>
#include <system_error>

#include "text/checked_integer.h"
#include "text/encoding.h"
#include "text/file_commit.h"

namespace lota::kpx {
namespace fs = std::filesystem;

// Accepts only unsigned decimal integers after trimming. The first-character test rejects signs
// and spaces, and from_chars must consume the whole text. For example, " 500 " gives 500, while
// "5e2", "0" or "+5" give nullopt.
std::optional<long long> PrintScaleFromText(std::string_view text) {
  const std::string_view t = Trim(text);
  if (t.empty() || t.front() < '0' || t.front() > '9') return std::nullopt;
  long long m = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), m);
  if (ec != std::errc() || end != t.data() + t.size() || m < 1 || m > kMaxWholePrintScale) return std::nullopt;
  return m;
}

std::string BadPrintScaleMessage(std::string_view text) {
  return "Ungültiger Druckmaßstab: " + std::string(text) + " (eine ganze Zahl von 1 bis 10000000)";
}

// 25.4/dpi is millimetres per dot, and the scale/1000 factor converts that to ground length per
// dot. For example, scale 1000 at 600 dpi gives 25.4/600 ≈ 0.0423.
double PrintFaktor(long long scale, double dpi) { return (static_cast<double>(scale) / 1000.0) * 25.4 / dpi; }

// A screen is only asked for when the application is a QGuiApplication. Without one, or when the
// reported value is not finite or not positive, 96 dpi is returned.
double ScreenDpi() {
  const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                              ? QGuiApplication::primaryScreen()
                              : nullptr;
  const double dpi = screen ? screen->logicalDotsPerInchX() : 0.0;
  return std::isfinite(dpi) && dpi > 0 ? dpi : 96.0;
}

namespace {

// Resolutions up to 1e6 are accepted; zero, negative and non-finite values are refused.
bool GoodResolution(double dpi) { return std::isfinite(dpi) && dpi > 0 && dpi <= 1e6; }

}  // namespace

// Checks the scale, resolutions and printable area, then draws a print-scale copy of the list onto
// the device between painter.begin and painter.end.
bool PrintPicture(QPaintDevice& device, double dpi_x, double dpi_y, double screen_dpi, Liste& list,
                  const KpxSettings& settings, long long scale, const RenderOptions& base, std::string& message) {
  if (scale < 1 || scale > kMaxWholePrintScale) {
    message = BadPrintScaleMessage(std::to_string(scale));
    return false;
  }
  if (!GoodResolution(dpi_x) || !GoodResolution(dpi_y) || !GoodResolution(screen_dpi)) {
    message = "Ungültige Auflösung des Druckers";
    return false;
  }
  const QRect area(0, 0, device.width(), device.height());
  if (area.isEmpty()) {
    message = "Der Drucker hat keinen bedruckbaren Bereich";
    return false;
  }
  // The legend shows the print scale; it is set before the picture is built, so the legend is
  // drawn once, with this text.
  if (list.sw.ShowLegende) list.Legend.Masstab = std::to_string(scale);
  // The sheet is a copy at the print scale from the same top-left corner: the plot's scale,
  // offsets and positions stay as they are whatever happens while printing.
  Liste sheet = list;
  // Only the horizontal resolution sets the sheet's Faktor.
  sheet.Faktor = PrintFaktor(scale, dpi_x);
  sheet.Weite = area.width();
  sheet.Hoehe = area.height();
  sheet.WeltinBild();
  RenderOptions o = base;
  o.printer = true;
  // The ratio of printer to screen resolution, for example 600/96 = 6.25, is passed to MakeStyle
  // through RenderOptions.
  o.Druckfaktor = dpi_x / screen_dpi;
  o.keep_primitives = false;
  QPainter painter;
  if (!painter.begin(&device)) {
    message = "Drucken nicht möglich: der Drucker nimmt keine Ausgabe an";
    return false;
  }
  RenderPicture(painter, &device, area, sheet, settings, o);
  if (!painter.end()) {
    message = "Drucken nicht möglich: die Ausgabe wurde nicht abgeschlossen";
    return false;
  }
  return true;
}

// Size in picture pixels of the ground covered by the printable area at this scale: dots become
// millimetres through 25.4/dpi, then are multiplied by scale/1000 and divided by Faktor. For
// example, 4800 dots at 600 dpi is 203.2 mm; at scale 1000 and Faktor 0.5 that gives 406 pixels.
// Any invalid input gives an empty size.
QSize PrintAreaFrame(QSize printable_dots, double dpi_x, double dpi_y, long long scale, double Faktor) {
  if (scale < 1 || scale > kMaxWholePrintScale || !GoodResolution(dpi_x) || !GoodResolution(dpi_y) ||
      !std::isfinite(Faktor) || !(Faktor > 0)) {
    return {};
  }
  const double m = static_cast<double>(scale) / 1000.0;
  // A result that CheckedRound32 cannot round into an int gives an empty size, as does one below
  // 1.
  const auto w = CheckedRound32(printable_dots.width() * 25.4 / dpi_x * m / Faktor);
  const auto h = CheckedRound32(printable_dots.height() * 25.4 / dpi_y * m / Faktor);
  if (!w || !h || *w < 1 || *h < 1) return {};
  return QSize(*w, *h);
}

QSize PrintAreaFrameFor(const QPrinter& printer, long long scale, double Faktor) {
  return PrintAreaFrame(QSize(printer.width(), printer.height()), printer.logicalDpiX(), printer.logicalDpiY(), scale,
                        Faktor);
}

bool PrintOnPrinter(QPrinter& printer, double screen_dpi, Liste& list, const KpxSettings& settings, long long scale,
                    const RenderOptions& base, std::string& message) {
  return PrintPicture(printer, printer.logicalDpiX(), printer.logicalDpiY(), screen_dpi, list, settings, scale, base,
                      message);
}

// Draws the frame as a dashed one-pixel cosmetic rectangle anchored at the picture's top-left
// corner. The painter's state is saved and restored around it.
void DrawPrintAreaFrame(QPainter& painter, QSize frame, const KpxSettings& settings) {
  if (frame.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(ToQColor(settings.PPCol));
  pen.setCosmetic(true);
  pen.setWidth(1);
  pen.setStyle(Qt::DashLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // A stroked rectangle covers its size plus the pen.
  painter.drawRect(0, 0, frame.width() - 1, frame.height() - 1);
  painter.restore();
}

// Nothing is drawn on a null image or for an empty frame.
void DrawPrintAreaFrame(QImage& picture, QSize frame, const KpxSettings& settings) {
  if (frame.isEmpty() || picture.isNull()) return;
  QPainter painter(&picture);
  DrawPrintAreaFrame(painter, frame, settings);
}

// The PDF is written to a temporary path beside the target and is only renamed onto pdf after it
// proves to be a non-empty regular file.
bool WritePdf(const fs::path& pdf, const std::function<bool(QPrinter&, std::string&)>& paint,
              std::string& message) {
  const fs::path part = TemporaryPathBeside(pdf);
  std::error_code ec;
  fs::remove(part, ec);  // left by an earlier attempt that was cut off
  // Every failure path removes the temporary file and builds the message, adding the reason in
  // parentheses when one is given.
  const auto fail = [&](const std::string& why) {
    fs::remove(part, ec);
    message = "Kann Datei " + pdf.string() + " nicht schreiben!" + (why.empty() ? "" : " (" + why + ")");
    return false;
  };
  {
    // The printer lives only inside this block, so it has been destroyed before the file is
    // checked and renamed.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(part.string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setCreator("kpx");
    std::string why;
    if (!paint(printer, why)) return fail(why);
  }
  // The printer reports no failure to write its file: the file is checked.
  if (!fs::is_regular_file(part, ec) || fs::file_size(part, ec) == 0 || ec) return fail("");
  // When the rename fails, the temporary file is removed and the target stays as it was.
  fs::rename(part, pdf, ec);
  if (ec) return fail(ec.message());
  return true;
}

bool PrintToPdf(const fs::path& pdf, Liste& list, const KpxSettings& settings, long long scale,
                const RenderOptions& base, double screen_dpi, std::string& message) {
  // The scale is checked before any file is created.
  if (scale < 1 || scale > kMaxWholePrintScale) {
    message = BadPrintScaleMessage(std::to_string(scale));
    return false;
  }
  return WritePdf(
      pdf,
      [&](QPrinter& printer, std::string& why) {
        return PrintOnPrinter(printer, screen_dpi, list, settings, scale, base, why);
      },
      message);
}

}  // namespace lota::kpx
