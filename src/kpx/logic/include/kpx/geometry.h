// The geometry layer: every figure of the plot becomes primitives that carry their picture
// vertices, their world vertices (metres: easting, northing) and their style. The QPainter
// renderer and the file exports consume the same primitives, so what is drawn and what is
// exported cannot drift apart.
//
// Picture coordinates follow the old canvas conventions: an ellipse or rectangle box runs from
// its first corner to just before its second one; a text is anchored at the top-left of its cell.
#pragma once

#include <QDateTime>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kpx/loading.h"
#include "kpx/model.h"
#include "kpx/settings.h"

namespace lota::kpx {

enum class Layer { kGrid, kKilometreGrid, kLines, kMarkers, kPoints, kNumbers, kLegend, kResiduals,
                   kEllipses, kHeightBars, kScaleBar };

enum class Shape {
  kPolyline,  // open: vertices in order
  kPolygon,   // closed outline, filled when `fill` is set
  kEllipse,   // the box: vertex 0 top-left, vertex 1 bottom-right (exclusive)
  kText,      // vertex 0 top-left of the text cell
};

struct Primitive {
  Shape shape = Shape::kPolyline;
  Layer layer = Layer::kLines;
  std::vector<QPoint> picture;
  std::vector<QPointF> world;
  Colour pen = kBlack;
  bool dashed = false;
  int width = 1;
  std::optional<Colour> fill;
  std::string text;
};

// Text measurements of the drawing surface's font.
struct TextMetrics {
  std::function<int(const std::string&)> width;
  int height = 13;     // of the text "A"
  int point_size = 8;  // the font size, as the grids offset their labels by it
};

// Sizes in pixels of the current surface: the settings' radii and the fixed sizes, each
// Round(size × Druckfaktor).
struct DrawStyle {
  double Druckfaktor = 1.0;
  bool printer = false;
  bool KurzeNummern = false;
  int PTSize = 4, HPSize = 2;
  int cross = 4, square = 4, rhombus_w = 4, rhombus_h = 4, triangle_w = 4, triangle_h = 4;
  int h = 4;  // distance tick half-length, height-difference dash
  int G = 4;  // GPS diamond half-diagonal, line gaps
};
DrawStyle MakeStyle(const KpxSettings& s, double druckfaktor, bool printer);

// Everything the picture needs besides the list.
struct PictureInput {
  const KpxSettings* settings = nullptr;
  DrawStyle style;
  TextMetrics metrics;
  QRect clip;                                 // the surface's clip rectangle
  QRect cull;                                 // figures far outside it are left out (null: clip)
  const PointResults* results = nullptr;      // rows of the adjusted points, may be null
  QDateTime now;                              // the legend's date and time
};

// The whole picture in drawing order: map-sheet grid, kilometre grid, lines, points, numbers,
// legend, result figures, residual scale bar (each when switched on). Figures that lie wholly
// outside the clip rectangle are left out.
std::vector<Primitive> BuildPicture(const Liste& list, const PictureInput& in);
// The same handed over in batches, in drawing order: `consume` receives a batch and may take its
// primitives; the batch is emptied afterwards. A large picture is drawn without ever holding all
// of its primitives at once.
void BuildPicture(const Liste& list, const PictureInput& in,
                  const std::function<void(std::vector<Primitive>&)>& consume);

// Single figures, appended to `out` (nothing for a figure that cannot be placed).
void PointPrimitives(const Liste& list, const Punkt& p, const DrawStyle& st, std::vector<Primitive>& out);
void EdgePrimitives(const Liste& list, const Kante& k, const DrawStyle& st, std::vector<Primitive>& out);
void TextPrimitives(const Liste& list, const PktText& t, const DrawStyle& st, std::vector<Primitive>& out);
// An error ellipse: semi-axes a, b (pixels), orientation phi (gon); nothing when its perimeter
// is 0 or not finite.
void EllipsePrimitives(const Liste& list, double x0, double y0, double a, double b, double phi_gon,
                       Colour colour, int width, std::vector<Primitive>& out);
// The step of an ellipse in gon (2 … 25), none when nothing is drawn.
std::optional<int> EllipseStep(double a, double b);
void GridPrimitives(const Liste& list, const PictureInput& in, std::vector<Primitive>& out);
void KilometreGridPrimitives(const Liste& list, const PictureInput& in, std::vector<Primitive>& out);
void LegendPrimitives(const Liste& list, const PictureInput& in, std::vector<Primitive>& out);
void ResultPrimitives(const Liste& list, const PictureInput& in, std::vector<Primitive>& out);
void ScaleBarPrimitives(const Liste& list, const PictureInput& in, std::vector<Primitive>& out);

// The label of a kilometre square from its easting and northing in km: "34568932" for 3489 and
// 5632.
std::string KilometreLabel(long long easting_km, long long northing_km);
// The point number as shown: from its fifth character on with short numbers.
std::string ShownNumber(const std::string& number, bool short_numbers);
// The legend's date and time text.
std::string LegendTime(const QDateTime& t);

}  // namespace lota::kpx
