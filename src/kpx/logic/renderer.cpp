// The QPainter consumer of the primitives.
#include "kpx/renderer.h"

#include <QFontMetrics>
#include <QPen>
#include <QPolygon>
#include <future>

namespace lota::kpx {

// Arial at 8 points, falling back to any sans-serif font when Arial is absent.
QFont PictureFont() {
  QFont f("Arial", 8);
  f.setStyleHint(QFont::SansSerif);
  // Texts in the picture's own colours only, as everything else is drawn.
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

// A Colour keeps red in the low byte, green in bits 8–15 and blue in bits 16–23. For example,
// 0x0000FF is pure red.
QColor ToQColor(Colour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The width function holds its own copy of the metrics, so it stays usable after this call. A font
// sized in pixels reports pointSize() ≤ 0, and then 8 is used.
TextMetrics MetricsFor(const QFont& font, QPaintDevice* device) {
  const QFontMetrics fm(font, device);
  TextMetrics m;
  m.width = [fm](const std::string& s) { return fm.horizontalAdvance(QString::fromStdString(s)); };
  m.height = fm.height();
  m.point_size = font.pointSize() > 0 ? font.pointSize() : 8;
  return m;
}

// Each primitive sets its own pen and brush. Cosmetic pens keep their pixel width under any
// painter transform, such as the band translation in RenderImage.
void DrawPrimitives(QPainter& painter, const std::vector<Primitive>& primitives) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  // The ascent is taken once from the painter's current font. Text primitives give their top-left
  // corner, so each one is moved down by the ascent to its baseline.
  const int ascent = painter.fontMetrics().ascent();
  for (const Primitive& p : primitives) {
    QPen pen(ToQColor(p.pen));
    pen.setCosmetic(true);
    pen.setWidth(p.width);
    pen.setStyle(p.dashed ? Qt::DashLine : Qt::SolidLine);
    painter.setPen(pen);
    painter.setBrush(p.fill ? QBrush(ToQColor(*p.fill)) : QBrush(Qt::NoBrush));
    switch (p.shape) {
      case Shape::kPolyline:
        // A polyline with fewer than two points is skipped.
        if (p.picture.size() >= 2) painter.drawPolyline(p.picture.data(), static_cast<int>(p.picture.size()));
        break;
      case Shape::kPolygon:
        painter.drawPolygon(p.picture.data(), static_cast<int>(p.picture.size()));
        break;
      case Shape::kEllipse: {
        // The box excludes its right and bottom edge.
        const QPoint& a = p.picture[0];
        const QPoint& b = p.picture[1];
        painter.drawEllipse(QRect(a.x(), a.y(), b.x() - a.x() - 1, b.y() - a.y() - 1));
        break;
      }
      case Shape::kText:
        painter.drawText(QPoint(p.picture[0].x(), p.picture[0].y() + ascent), QString::fromStdString(p.text));
        break;
    }
  }
}

namespace {

// Sets the font on the painter and fills PictureInput from the settings and options. BuildPicture
// then hands over batches, and each batch is drawn as soon as it arrives; batches are only kept
// when keep_primitives is set.
std::vector<Primitive> RenderPart(QPainter& painter, QPaintDevice* device, const QRect& area, const QRect& cull,
                                  const Liste& list, const KpxSettings& settings, const RenderOptions& options,
                                  const QDateTime& now) {
  const QFont font = options.font ? *options.font : PictureFont();
  // The font is bound to the device so its metrics match the device resolution.
  painter.setFont(QFont(font, device));
  PictureInput in;
  in.settings = &settings;
  in.style = MakeStyle(settings, options.Druckfaktor, options.printer);
  in.style.KurzeNummern = options.KurzeNummern;
  in.metrics = MetricsFor(painter.font(), device);
  in.clip = area;
  // clip is the whole picture, while cull limits which figures are built, for example to one band
  // in RenderImage.
  in.cull = cull;
  in.results = options.results;
  in.now = now;
  std::vector<Primitive> drawn;
  BuildPicture(list, in, [&](std::vector<Primitive>& batch) {
    DrawPrimitives(painter, batch);
    if (options.keep_primitives) {
      for (Primitive& p : batch) drawn.push_back(std::move(p));
    }
  });
  return drawn;
}

}  // namespace

// The area is filled white before drawing. The returned primitives are empty unless
// keep_primitives is set.
std::vector<Primitive> RenderPicture(QPainter& painter, QPaintDevice* device, const QRect& area, const Liste& list,
                                     const KpxSettings& settings, const RenderOptions& options) {
  painter.fillRect(area, Qt::white);
  return RenderPart(painter, device, area, area, list, settings, options,
                    options.clock ? options.clock() : QDateTime());
}

QImage RenderImage(const Liste& list, const KpxSettings& settings, const RenderOptions& options) {
  // The image is at least 1×1 even for a zero or negative size.
  QImage image(std::max(list.Weite, 1), std::max(list.Hoehe, 1), QImage::Format_RGB32);
  image.fill(Qt::white);
  const QDateTime now = options.clock ? options.clock() : QDateTime();
  // A large picture is drawn in two bands at once: each band gets the figures that reach it, in
  // the same order, so the result is the same as drawing it whole.
  const bool split = !options.keep_primitives && list.MaxPkte() + list.MaxKant() > 20000 && image.height() >= 64;
  // Splitting happens only when primitives need not be kept, the list has more than 20000 points
  // and edges together, and the image has at least 64 rows.
  if (!split) {
    QPainter painter(&image);
    RenderPart(painter, &image, image.rect(), image.rect(), list, settings, options, now);
    return image;
  }
  // The upper band gets height/2 rows and the lower band the rest. For example, a height of 1001
  // gives 500 upper and 501 lower rows.
  const int half = image.height() / 2;
  QImage lower(image.width(), image.height() - half, QImage::Format_RGB32);
  lower.fill(Qt::white);
  // The lower band is drawn on another thread into its own image. It reads list, settings and
  // options by reference, so these must not change until second.get() returns.
  auto second = std::async(std::launch::async, [&] {
    QPainter painter(&lower);
    // The translation moves picture row half onto row 0 of lower.
    painter.translate(0, -half);
    RenderPart(painter, &lower, image.rect(), QRect(0, half, image.width(), image.height() - half), list, settings,
               options, now);
  });
  {
    QPainter painter(&image);
    painter.setClipRect(QRect(0, 0, image.width(), half));
    RenderPart(painter, &image, image.rect(), QRect(0, 0, image.width(), half), list, settings, options, now);
  }
  // get() waits for the lower band and rethrows any exception thrown on that thread.
  second.get();
  QPainter painter(&image);
  painter.drawImage(0, half, lower);
  return image;
}

}  // namespace lota::kpx
