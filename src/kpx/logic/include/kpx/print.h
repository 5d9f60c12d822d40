// Printing the plot at a chosen scale 1 : M, and the frame that shows on the screen picture the
// area one printed sheet covers.
//
// The print routine takes any paint device with its resolution: a QPrinter (a real printer, or a
// PDF file) or a QImage whose dots per metre give its resolution, so that what is printed can be
// checked pixel by pixel. The picture is drawn from the screen picture's top-left corner (its
// pan offsets are kept) at Faktor = (M / 1000) * 25.4 / dpi metres per dot. Sizes given in screen
// pixels (symbol radii, markers, number offsets, the scale bar) are multiplied by
// Druckfaktor = dpi / screen dpi, each derived afresh from the settings for that surface, so
// printing never changes the sizes of the screen picture. The plot's own scale, offsets and
// positions are not touched: the printed picture is built on a copy.
#pragma once

#include <QPainter>
#include <QPaintDevice>
#include <QSize>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kpx/model.h"
#include "kpx/renderer.h"
#include "kpx/settings.h"

class QPrinter;

namespace lota::kpx {

inline constexpr long long kMaxWholePrintScale = 10000000;
// The scale in the field "Druckmaßstab 1:" of a new window.
inline constexpr long long kDefaultPrintScale = 25000;

// The print scale typed into "Druckmaßstab 1:": a whole number from 1 to 10 000 000 (blanks
// around it allowed), no value for anything else. Printing and the print-area frame do nothing
// without a value.
std::optional<long long> PrintScaleFromText(std::string_view text);

// The message for a refused print scale.
std::string BadPrintScaleMessage(std::string_view text);

// Metres per dot at scale 1 : `scale` on a surface of `dpi` dots per inch.
double PrintFaktor(long long scale, double dpi);

// The resolution of the screen the plot is shown on (logical pixels per inch), 96 without one.
double ScreenDpi();

// Draws the whole picture of `list` (as the switches say) on `device` at scale 1 : `scale`.
// `dpi_x`, `dpi_y` are the device's dots per inch; `screen_dpi` that of the screen picture.
// The painter's origin is the device's top-left corner (on a printer: the printable area), the
// grids and the residual scale bar take the device's whole rectangle. The legend's scale text
// becomes `scale` before the picture is built, so the legend is drawn once with it; the list
// keeps that text afterwards. `base` gives the other options (result rows, clock, short
// numbers); its Druckfaktor and printer flag are replaced.
// False with a message for a bad scale or resolution, or when the device cannot be painted on
// or its output not be completed; nothing is drawn for a bad scale.
bool PrintPicture(QPaintDevice& device, double dpi_x, double dpi_y, double screen_dpi, Liste& list,
                  const KpxSettings& settings, long long scale, const RenderOptions& base, std::string& message);

// The size in screen pixels of the print-area frame: a printable area of `printable_dots` at
// (`dpi_x`, `dpi_y`) and scale 1 : `scale`, on a screen picture of `Faktor` metres per pixel:
// width Round(W * 25.4 / dpi_x * M / 1000 / Faktor), height likewise. An empty size for a scale
// outside 1 … 10^7, a Faktor or resolution that is not a finite number above 0, or a frame that
// does not fit an int.
QSize PrintAreaFrame(QSize printable_dots, double dpi_x, double dpi_y, long long scale, double Faktor);

// The same for a printer: its printable area in dots at its resolution.
QSize PrintAreaFrameFor(const QPrinter& printer, long long scale, double Faktor);

// PrintPicture on a printer set up by the print dialog, at its own resolution.
bool PrintOnPrinter(QPrinter& printer, double screen_dpi, Liste& list, const KpxSettings& settings, long long scale,
                    const RenderOptions& base, std::string& message);

// Draws the frame dashed in the settings' PPCol from the picture's top-left corner: its outline
// covers the pixels 0 … width − 1 and 0 … height − 1. Nothing for an empty size.
void DrawPrintAreaFrame(QPainter& painter, QSize frame, const KpxSettings& settings);
void DrawPrintAreaFrame(QImage& picture, QSize frame, const KpxSettings& settings);

// A PDF file through QPrinter (high resolution, A4): `paint` draws on the printer and may refuse
// with a reason. The file is written under a temporary name in its directory and renamed into
// place when complete, so a failure leaves the previous file (or none) and no temporary behind.
bool WritePdf(const std::filesystem::path& pdf, const std::function<bool(QPrinter&, std::string&)>& paint,
              std::string& message);

// Prints the picture into a PDF file through QPrinter (high resolution, A4, the page's printable
// area), as PrintPicture does. The file is written under a temporary name in its directory and
// renamed into place when complete, so a failure leaves the previous file (or none) and no
// temporary behind.
bool PrintToPdf(const std::filesystem::path& pdf, Liste& list, const KpxSettings& settings, long long scale,
                const RenderOptions& base, double screen_dpi, std::string& message);

}  // namespace lota::kpx
