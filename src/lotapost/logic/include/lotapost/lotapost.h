// The coordinate tools: additional points computed from adjusted coordinates by a plan of
// program-selector lines. Everything here is free of windows and files; a run takes the control
// points and the plan's lines and returns the protocol, the counters, the rows of the two result
// tables and the new points.
//
// Coordinates: Y easting, X northing, metres. Bearings are geodetic: measured from north (X)
// toward east (Y), in [0, 2*pi).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lota {
struct CoordinateList;
}

namespace lota::lotapost {

// Point status, as the result tables store it.
inline constexpr int kStatusInput = 0;  // point input, or not yet computed
inline constexpr int kStatusControl = 1;
inline constexpr int kStatusMeasurementLine = 2;
inline constexpr int kStatusLineIntersection = 3;
inline constexpr int kStatusArcIntersection = 4;
inline constexpr int kStatusMean = 5;

// Longest point name the result tables accept.
inline constexpr std::size_t kMaxNameLength = 14;

struct Point {
  std::string name;
  int code = 0;
  double y = 0.0;
  double x = 0.0;
  int lgs = 0;     // position accuracy class
  int status = kStatusInput;
  // A name that was looked up for a computation that then failed has no coordinates: it is never
  // used as an existing point and never written.
  bool has_coordinates = false;
};

// The points of one run: the control points first, then every new name in order of appearance.
// Names are compared exactly ("100" and "0100" differ); look-ups are hashed.
class PointList {
 public:
  // Adds a control point (status 1). A name given twice keeps the later coordinates.
  void AddControl(const Point& point);
  // The point of that name, or null.
  Point* Find(std::string_view name);
  const Point* Find(std::string_view name) const;
  // The point of that name with coordinates, or null.
  const Point* FindWithCoordinates(std::string_view name) const;
  // The point of that name, appended without coordinates (status 0) when new.
  Point& FindOrAdd(std::string_view name);

  std::size_t size() const { return points_.size(); }
  std::size_t control_count() const { return control_count_; }
  const std::vector<Point>& points() const { return points_; }

  // The new points that have coordinates, sorted by name in code-point order (byte order of
  // UTF-8); and the names that were looked up but never computed, in order of appearance.
  std::vector<Point> NewPoints() const;
  std::vector<std::string> NotComputed() const;

 private:
  std::vector<Point> points_;
  std::unordered_map<std::string, std::size_t> index_;
  std::size_t control_count_ = 0;
};

// Control points from a coordinate list as it stands (the header's constants are information
// only). Types 2, 3 and 51 carry positions; any other type gives nullopt. Class 3 when the mean
// position error is above 0.02 m, else 2; status 1.
std::optional<std::vector<Point>> ControlPointsFromList(const CoordinateList& list);

// ---- plan lines ------------------------------------------------------------------------------

// The program selector: the number in the first five characters (comma as decimal point) times
// 100, rounded. nullopt when those characters are not a number (a heading line, say).
std::optional<int> ParseSelector(std::string_view line);
// The line split at blanks and tabs.
std::vector<std::string> SplitTokens(std::string_view line);
// Numbers of the plan: a comma counts as decimal point; the whole token must be the number.
std::optional<double> ParseReal(std::string_view token);
std::optional<long long> ParseInteger(std::string_view token);

inline constexpr int kDistanceCheck = 200;
inline constexpr int kLineIntersection = 900;
inline constexpr int kMeasurementLine = 2200;
inline constexpr int kArcIntersection = 2301;
inline constexpr int kPointInput = 2520;
inline constexpr int kPointMean = 2565;

// ---- computations ----------------------------------------------------------------------------

struct Xy {
  double y = 0.0;
  double x = 0.0;
};

double Distance(Xy from, Xy to);
// Bearing from -> to; a zero vector gives 0.
double Bearing(Xy from, Xy to);

// Admissible distance difference for a distance S: (0.8*sqrt(S) + 0.03*S + 5)/100 m for class 2,
// a third of that for class 1; 0 for other classes or S <= 0.
double AdmissibleDistanceDifference(int lgs, double s);
// Admissible position difference of duplicates and means: 0.03 m class 1, 0.06 m class 2, else 0.
double AdmissiblePositionDifference(int lgs);

enum class Failure {
  kNone,
  kNoArcIntersection,       // circles apart, tangent, one inside the other, equal centres, S <= 0
  kNoLineIntersection,      // parallel or collinear lines, or a line of two equal points
  kMeasurementLineDegenerate  // measured or grid length zero
};

struct PointResult {
  Failure failure = Failure::kNone;
  Xy point;
  bool ok() const { return failure == Failure::kNone; }
};

// The intersection of the circles about p1 (radius s1) and p2 (radius s2) to the right of p1->p2.
PointResult ArcIntersection(Xy p1, double s1, Xy p2, double s2);
// The intersection of the lines p1-p2 and p3-p4.
PointResult LineIntersection(Xy p1, Xy p2, Xy p3, Xy p4);

// The similarity transformation of a measurement line from local (y offset, x along the line)
// into the grid, fixed by PA and PE.
struct LineTransform {
  Failure failure = Failure::kNone;
  Xy grid_a;          // PA in the grid
  double local_y_a = 0.0, local_x_a = 0.0;
  double o = 0.0, a = 0.0;
  double measured = 0.0;  // s: local length PA-PE
  double grid = 0.0;      // S: grid length PA-PE
  bool ok() const { return failure == Failure::kNone; }
  Xy ToGrid(double local_y, double local_x) const;
  // Local (y, x) of a grid point; only on a transform that is ok.
  Xy ToLocal(Xy grid_point) const;  // returns {y, x} in local terms
};
LineTransform MeasurementLineTransform(double local_y_a, double local_x_a, Xy grid_a,
                                       double local_y_e, double local_x_e, Xy grid_e);

// ---- run ---------------------------------------------------------------------------------------

struct ProtocolLine {
  std::string text;
  bool red = false;
  bool operator==(const ProtocolLine&) const = default;
};

// A row of MLTABLE (measurement lines) or STRKTRTable (distance checks).
struct CheckRow {
  int id = 0;
  std::string p1, p2;  // PA, PE or P1, P2
  double measured = 0.0;
  double grid = 0.0;
  int lg = 0;
  double admissible = 0.0;
  double difference = 0.0;  // grid - measured
  bool exceeded = false;
};

struct Counters {
  int control_points = 0;
  int new_points = 0;
  int distance_checks = 0;
  int line_intersections = 0;
  int measurement_lines = 0;
  int arc_intersections = 0;
  int point_inputs = 0;
  int point_means = 0;
};

struct RunSettings {
  int lgs = 2;               // the class chosen for the run (clamped to 1..2)
  std::string version;       // "1.0.0.0"
  std::string timestamp;     // date and time for the header line
  std::string description;   // project description
};

struct RunResult {
  // A number in the plan that cannot be read stops the run before anything is computed: the
  // protocol then holds only the red message, and the tables must be left as they are.
  bool aborted = false;
  std::string message;
  std::vector<ProtocolLine> protocol;
  Counters counters;
  std::vector<CheckRow> measurement_lines;  // MLTABLE
  std::vector<CheckRow> distance_checks;    // STRKTRTable
  PointList points;
  std::vector<Point> new_points;  // sorted, with coordinates
  // A line of the plan could not be computed (a limit exceeded by a computed line is no failure).
  bool any_line_failed = false;
};

RunResult RunPlan(const std::vector<Point>& control_points, const std::vector<std::string>& plan,
              const RunSettings& settings);

// The protocol as text lines (for LotaPost.LST, without colours).
std::vector<std::string> ProtocolText(const std::vector<ProtocolLine>& protocol);

}  // namespace lota::lotapost
