// Drawing primitives with QPainter: antialiasing off, cosmetic pens, dashed lines as
// Qt::DashLine, texts anchored at the top-left of their cell. The screen picture is a persistent
// QImage; any other paint device (a printer, a PDF writer) takes the same calls with its own
// resolution.
#pragma once

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <functional>
#include <optional>
#include <vector>

#include "kpx/geometry.h"
#include "kpx/loading.h"
#include "kpx/model.h"
#include "kpx/settings.h"

namespace lota::kpx {

// The picture font: Arial 8 (Liberation Sans, metric-compatible, where Arial is not installed).
QFont PictureFont();

QColor ToQColor(Colour c);

// Text measurements of `font` on `device`.
TextMetrics MetricsFor(const QFont& font, QPaintDevice* device);

// Draws primitives; the painter's font is used for the texts.
void DrawPrimitives(QPainter& painter, const std::vector<Primitive>& primitives);

// Options of one picture build.
struct RenderOptions {
  double Druckfaktor = 1.0;
  bool printer = false;
  bool KurzeNummern = false;
  const PointResults* results = nullptr;
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
  bool keep_primitives = false;  // return what was drawn
  std::optional<QFont> font;     // the picture font; PictureFont() when none
};

// Builds the whole picture (clears the device's area white first); returns the primitives drawn
// when `keep_primitives` is set.
std::vector<Primitive> RenderPicture(QPainter& painter, QPaintDevice* device, const QRect& area, const Liste& list,
                                     const KpxSettings& settings, const RenderOptions& options);

// The same into an image of the list's picture size (Weite × Hoehe), RGB32.
QImage RenderImage(const Liste& list, const KpxSettings& settings, const RenderOptions& options);

}  // namespace lota::kpx
