/*
 * Parses the observation records of the control file (stations, directions or azimuths, distances,
 * and height differences or zenith angles) from a FieldReader into record structs. It also
 * provides the helpers the reading loop uses around those records: which network types take
 * directions or heights, point lookup with a problem text, skipping to the next key, the reduction
 * ellipsoid at the network's mean position, and the height difference from a zenith angle.
 */
#include "records/observation_records.h"

#include <cmath>

#include "text/encoding.h"
#include "records/run_params.h"
#include "geodesy/transverse_mercator.h"

namespace lota {
namespace {

using Result = FieldReader::Result;

// A point number is the trimmed text of kPointNumberLength columns starting at `column`.
std::string Number(FieldReader& f, int column) {
  return std::string(Trim(f.Columns(column, static_cast<int>(kPointNumberLength))));
}

bool Real(FieldReader& f, double& v) { return f.Real(v) == Result::kOk; }
bool Int(FieldReader& f, int& v) { return f.Int(v) == Result::kOk; }

}  // namespace

bool ParseStationRecord(FieldReader& f, StationRecord& r) {
  r.station = Number(f, 5);
  return Int(f, r.reduce);
}

bool ParseDirectionRecord(FieldReader& f, bool azimuth, DirectionRecord& r) {
  r.azimuth = azimuth;
  r.target = Number(f, 5);
  // Each field is read even after an earlier one failed, so the reader always passes over the
  // whole record, and `ok` collects the failures.
  bool ok = Real(f, r.direction);
  ok = Real(f, r.weight) && ok;
  ok = Int(f, r.formula) && ok;
  return ok;
}

bool ParseDistanceRecord(FieldReader& f, DistanceRecord& r) {
  r.station = Number(f, 5);
  r.target = Number(f, 20);
  bool ok = Real(f, r.distance);
  ok = Real(f, r.weight) && ok;
  std::string_view code = f.Token();
  // The group code is the token's first two characters, padded with blanks to two: "A" becomes "A
  // ". An empty token makes the record fail, while the trailing reduce flag is optional and is
  // left unchanged when it is absent.
  r.group = std::string(code.substr(0, 2));
  if (r.group.size() < 2) r.group.resize(2, ' ');
  if (code.empty()) ok = false;
  int reduce = 0;
  if (f.Int(reduce) == Result::kOk) r.reduce = reduce;
  return ok;
}

bool ParseHeightRecord(FieldReader& f, bool zenith, HeightRecord& r) {
  r.zenith = zenith;
  r.point1 = Number(f, 5);
  r.point2 = Number(f, 20);
  bool ok = Int(f, r.level1);
  ok = Int(f, r.level2) && ok;
  ok = Real(f, r.value) && ok;
  // Only zenith records carry the instrument and target heights between the value and the weight.
  if (zenith) {
    ok = Real(f, r.instrument) && ok;
    ok = Real(f, r.target) && ok;
  }
  ok = Real(f, r.weight) && ok;
  ok = Int(f, r.formula) && ok;
  return ok;
}

bool UsesDirections(int t) { return t == 2 || t == 3 || t == 4 || t == 50 || t == 51; }
bool UsesHeights(int t) { return t == 1 || t == 3 || t == 50 || t == 51; }

ObservationPoints LookUpPoints(const PointTable& points, const std::string& station,
                               const std::string& target) {
  ObservationPoints r;
  r.station = points.Find(station);
  r.target = points.Find(target);
  // Only the first problem is reported, in this order. The same-point check compares the names,
  // not the table indices.
  if (r.station < 0) r.problem = ObservationPoints::Problem::kStationMissing;
  else if (r.target < 0) r.problem = ObservationPoints::Problem::kTargetMissing;
  else if (station == target) r.problem = ObservationPoints::Problem::kSamePoint;
  return r;
}

std::string PointProblemText(const char* prefix, const ObservationPoints& r, const std::string& station,
                             const std::string& target) {
  switch (r.problem) {
    case ObservationPoints::Problem::kStationMissing: return prefix + station + " Standpunkt fehlt.";
    case ObservationPoints::Problem::kTargetMissing: return prefix + target + " Zielpunkt fehlt.";
    case ObservationPoints::Problem::kSamePoint: return prefix + station + " Stand und Zielpunkt gleich.";
    case ObservationPoints::Problem::kNone: break;
  }
  return {};
}

bool SkipToKeyAfterHeightRecord(ControlStream& stream, int& key) {
  // Comment and unknown records may follow a height record. This returns false only when the
  // stream ends before another key.
  while (key == kRecComment || key == kRecUnknown) {
    if (!stream.NextKey()) return false;
    key = stream.Code();
  }
  return true;
}

Ellipsoid ReductionRecord(const PointTable& points, const RunParams& params) {
  const auto& pts = points.Points();
  if (pts.empty()) return EllipsoidRecord(params.ellipsoid_code, params.mean_latitude);
  double sy = 0, sx = 0;
  for (const auto& p : pts) {
    sy += p.Y;
    sx += p.X;
  }
  // The mean grid position of all points plus the offsets: Y values 100 and 300 with y_offset 0
  // give 200. It falls back to the parameter latitude when there are no points or the conversion
  // yields a non-finite latitude.
  const double my = sy / static_cast<double>(pts.size()) + params.y_offset;
  const double mx = sx / static_cast<double>(pts.size()) + params.x_offset;
  const GeographicPoint g = GridToGeographic(params.projection == 1 ? Projection::kUtm : Projection::kGaussKrueger,
                                             mx, my, params.reference);
  return EllipsoidRecord(params.ellipsoid_code, std::isfinite(g.latitude) ? g.latitude : params.mean_latitude);
}

double ZenithHeightDifference(double s, double z, double i, double t, const Ellipsoid& e) {
  // z is taken in gon (200 gon = π). At exactly 100 gon the cotangent term is dropped, and
  // sqrt(N·M) replaces N in the s² term. The function adds i and subtracts t.
  const double a = std::fabs(z);
  if (a == 100.0) return 0.435 * s * s / std::sqrt(e.N * e.M) + i - t;
  return s / std::tan(a * 3.14159265358979323846 / 200.0) + 0.435 * s * s / e.N + i - t;
}

}  // namespace lota
