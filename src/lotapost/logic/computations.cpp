// Point list, geometry and the admissible differences of the coordinate tools.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "lotapost/lotapost.h"
#include "records/coordinate_list.h"

namespace lota::lotapost {

// Adds a point as a control point, or replaces one of the same name. Every entry from
// control_count_ on is treated as new by NewPoints and NotComputed, so control points are expected
// to be added before FindOrAdd adds any.
void PointList::AddControl(const Point& point) {
  Point p = point;
  p.status = kStatusControl;
  p.has_coordinates = true;
  auto it = index_.find(p.name);
  if (it != index_.end()) {
    // The replacement keeps its place and its index entry, and control_count_ stays as it is.
    points_[it->second] = p;
    return;
  }
  index_.emplace(p.name, points_.size());
  points_.push_back(std::move(p));
  control_count_ = points_.size();
}

Point* PointList::Find(std::string_view name) {
  auto it = index_.find(std::string(name));
  // The pointer refers into points_ and stays valid only until a later add makes the vector grow.
  return it == index_.end() ? nullptr : &points_[it->second];
}

const Point* PointList::Find(std::string_view name) const {
  auto it = index_.find(std::string(name));
  return it == index_.end() ? nullptr : &points_[it->second];
}

const Point* PointList::FindWithCoordinates(std::string_view name) const {
  const Point* p = Find(name);
  return p != nullptr && p->has_coordinates ? p : nullptr;
}

// Returns the existing entry, or appends one that holds only the name and so counts as a new
// point. The reference becomes invalid when points_ grows later.
Point& PointList::FindOrAdd(std::string_view name) {
  auto it = index_.find(std::string(name));
  if (it != index_.end()) return points_[it->second];
  index_.emplace(std::string(name), points_.size());
  Point p;
  p.name = std::string(name);
  points_.push_back(std::move(p));
  return points_.back();
}

std::vector<Point> PointList::NewPoints() const {
  std::vector<Point> out;
  // Only new points that have coordinates are returned, as copies sorted by name.
  for (std::size_t i = control_count_; i < points_.size(); ++i)
    if (points_[i].has_coordinates) out.push_back(points_[i]);
  // std::string compares bytes as unsigned char, which for UTF-8 is code-point order.
  std::sort(out.begin(), out.end(),
            [](const Point& a, const Point& b) { return a.name < b.name; });
  return out;
}

// Lists the names of new points still without coordinates, in the order they were added, unsorted.
std::vector<std::string> PointList::NotComputed() const {
  std::vector<std::string> out;
  for (std::size_t i = control_count_; i < points_.size(); ++i)
    if (!points_[i].has_coordinates) out.push_back(points_[i].name);
  return out;
}

std::optional<std::vector<Point>> ControlPointsFromList(const CoordinateList& list) {
  const int type = list.header.type;
  // Any other list type gives nullopt, while a list of one of these types with no usable point
  // gives an empty vector.
  if (type != kListPositions && type != kListPositionsHeights && type != kListEllipsoidalHeights)
    return std::nullopt;
  std::vector<Point> out;
  out.reserve(list.points.size());
  for (const CoordinatePoint& cp : list.points) {
    // Entries with an extra level or without a position are skipped.
    if (cp.extra_level || !cp.has_position) continue;
    Point p;
    p.name = cp.name;
    p.code = cp.level;
    p.y = cp.y;
    p.x = cp.x;
    // An mp of 0.02 gives class 2, and 0.021 gives class 3.
    p.lgs = cp.mp > 0.02 ? 3 : 2;
    p.status = kStatusControl;
    p.has_coordinates = true;
    out.push_back(std::move(p));
  }
  return out;
}

// Euclidean distance of the y and x differences.
double Distance(Xy from, Xy to) { return std::hypot(to.y - from.y, to.x - from.x); }

// The angle of the direction to the second point, measured from the x axis towards the y axis, in
// radians in [0, 2π). With dy=1 and dx=0 it is π/2; with dy=-1 and dx=0 it is -π/2 + 2π = 3π/2.
// Coincident points give 0.
double Bearing(Xy from, Xy to) {
  const double dy = to.y - from.y;
  const double dx = to.x - from.x;
  if (dy == 0.0 && dx == 0.0) return 0.0;
  double t = std::atan2(dy, dx);
  if (t < 0.0) t += 2.0 * std::numbers::pi;
  // Adding 2π to a tiny negative angle can round to exactly 2π; resetting it to 0 keeps the range
  // half-open.
  if (t >= 2.0 * std::numbers::pi) t = 0.0;
  return t;
}

// Returns 0 for a non-positive distance or a class other than 1 or 2. For s = 100, class 2 gives
// (0.8·10 + 3 + 5) / 100 = 0.16 and class 1 gives 0.0533.
double AdmissibleDistanceDifference(int lgs, double s) {
  if (s <= 0.0 || (lgs != 1 && lgs != 2)) return 0.0;
  const double d2 = (0.8 * std::sqrt(s) + 0.03 * s + 5.0) / 100.0;
  return lgs == 2 ? d2 : d2 / 3.0;
}

double AdmissiblePositionDifference(int lgs) {
  if (lgs == 1) return 0.03;
  if (lgs == 2) return 0.06;
  return 0.0;
}

// Intersects the circle of radius s1 around p1 with the circle of radius s2 around p2. The law of
// cosines gives the angle alpha at p1, which is added to the bearing p1→p2, so the point on the
// side of increasing bearing is chosen. For p1=(0,0), p2=(y 0, x 10), s1=6 and s2=8: cos alpha =
// 0.6, t = 0.9273, and the point is (4.8, 3.6), which lies 8 from p2.
PointResult ArcIntersection(Xy p1, double s1, Xy p2, double s2) {
  PointResult r;
  const double s = Distance(p1, p2);
  // Tangent circles (s = S1 + S2) count as no intersection, as they always have.
  if (!(s > 0.0) || !(s1 > 0.0) || !(s2 > 0.0) || s >= s1 + s2 || !std::isfinite(s)) {
    r.failure = Failure::kNoArcIntersection;
    return r;
  }
  double cos_alpha = (s * s + s1 * s1 - s2 * s2) / (2.0 * s * s1);
  // One circle inside the other gives |cos| > 1; only a rounding excess is clamped.
  if (std::abs(cos_alpha) > 1.0) {
    if (std::abs(cos_alpha) - 1.0 > 1e-12) {
      r.failure = Failure::kNoArcIntersection;
      return r;
    }
    cos_alpha = cos_alpha > 0 ? 1.0 : -1.0;
  }
  const double alpha = cos_alpha == 0.0 ? std::numbers::pi / 2.0 : std::acos(cos_alpha);
  const double t = Bearing(p1, p2) + alpha;
  r.point = {p1.y + s1 * std::sin(t), p1.x + s1 * std::cos(t)};
  return r;
}

// Intersects the line through p1 and p2 with the line through p3 and p4. Coincident defining
// points or nearly parallel directions give a failure. Otherwise d is the signed distance from p1
// along the direction p1→p2. For p1=(0,0), p2=(0,10), p3=(5,3) and p4=(6,3): the denominator is 1,
// s31 = 5.831 and sin(t31 - t34) = 0.5145, so d = 3 and the point is (0, 3).
PointResult LineIntersection(Xy p1, Xy p2, Xy p3, Xy p4) {
  PointResult r;
  const bool equal12 = p1.y == p2.y && p1.x == p2.x;
  const bool equal34 = p3.y == p4.y && p3.x == p4.x;
  const double t12 = Bearing(p1, p2);
  const double t34 = Bearing(p3, p4);
  const double denominator = std::sin(t34 - t12);
  if (equal12 || equal34 || std::abs(denominator) < 1e-10) {
    r.failure = Failure::kNoLineIntersection;
    return r;
  }
  const double t31 = Bearing(p3, p1);
  const double s31 = Distance(p3, p1);
  const double d = s31 * std::sin(t31 - t34) / denominator;
  r.point = {p1.y + d * std::sin(t12), p1.x + d * std::cos(t12)};
  return r;
}

// Rotates and scales local measurement-line offsets from the start point A into grid offsets, with
// o and a as the rotation-scale pair, and adds them to grid A.
Xy LineTransform::ToGrid(double local_y, double local_x) const {
  const double dy = local_y - local_y_a;
  const double dx = local_x - local_x_a;
  return {grid_a.y + o * dx + a * dy, grid_a.x + a * dx - o * dy};
}

Xy LineTransform::ToLocal(Xy grid_point) const {
  const double dY = grid_point.y - grid_a.y;
  const double dX = grid_point.x - grid_a.x;
  // q is the square of the scale factor; dividing by it inverts ToGrid.
  const double q = o * o + a * a;
  const double dx = (o * dY + a * dX) / q;
  const double dy = (a * dY - o * dX) / q;
  return {local_y_a + dy, local_x_a + dx};
}

// Derives o and a from the start A and end E in both systems, and keeps both lengths so callers
// can compare them. With local E = (0,100) and grid A = (1000,2000), E = (1000,2100): o = 0 and a
// = 1, so ToGrid(5,50) gives (1005,2050).
LineTransform MeasurementLineTransform(double local_y_a, double local_x_a, Xy grid_a,
                                       double local_y_e, double local_x_e, Xy grid_e) {
  LineTransform t;
  t.grid_a = grid_a;
  t.local_y_a = local_y_a;
  t.local_x_a = local_x_a;
  const double ly = local_y_e - local_y_a;
  const double lx = local_x_e - local_x_a;
  const double gY = grid_e.y - grid_a.y;
  const double gX = grid_e.x - grid_a.x;
  t.measured = std::hypot(ly, lx);
  t.grid = std::hypot(gY, gX);
  // A zero or NaN length on either side returns the failure before o and a are computed.
  if (!(t.measured > 0.0) || !(t.grid > 0.0)) {
    t.failure = Failure::kMeasurementLineDegenerate;
    return t;
  }
  const double s2 = t.measured * t.measured;
  t.o = (lx * gY - ly * gX) / s2;
  t.a = (lx * gX + ly * gY) / s2;
  return t;
}

}  // namespace lota::lotapost
