// The terrestrial observation records and the decisions that both the preprocessor and the
// postprocessor take on them, so that both skip exactly the same records and keep their rows in
// step: which kinds a network type uses, and whether the points of a record exist.
//
// Layout after the key and a blank: point numbers of 14 characters, each after one blank
// (columns 5 to 18 and 20 to 33), then blank-separated fields.
//   "$RS" station, reduction flag
//   "$RZ"/"$AZ" target, direction (gon), weight factor, direction formula number
//   "$ST" station, target, distance (m), weight factor, group code (2 characters), [reduction flag]
//   "$DH" point 1, point 2, level 1, level 2, dH (m), weight factor, height formula number
//   "$ZD" point 1, point 2, level 1, level 2, zenith angle (gon), instrument height, target
//         height, weight factor, height formula number
#pragma once

#include <string>

#include "records/control_record.h"
#include "geodesy/ellipsoid.h"
#include "records/point_table.h"

namespace lota {

struct StationRecord {
  std::string station;
  int reduce = 0;
};

struct DirectionRecord {
  bool azimuth = false;  // "$AZ"
  std::string target;
  double direction = 0;  // gon
  double weight = 1;     // w as read (0 stands for 1e-6, see EffectiveWeightFactor)
  int formula = 0;
};

struct DistanceRecord {
  std::string station, target;
  double distance = 0;  // m
  double weight = 1;
  std::string group;    // 2 characters
  int reduce = 0;
};

struct HeightRecord {
  bool zenith = false;  // "$ZD"
  std::string point1, point2;
  int level1 = 0, level2 = 0;
  double value = 0;     // dH (m) or the zenith angle (gon)
  double instrument = 0, target = 0;  // zenith angles only, m
  double weight = 1;
  int formula = 0;
};

// Parse the fields of one record line (the reader positioned after the key). False when a
// numeric field cannot be read; the point numbers are read in any case.
bool ParseStationRecord(FieldReader& f, StationRecord& r);
bool ParseDirectionRecord(FieldReader& f, bool azimuth, DirectionRecord& r);
bool ParseDistanceRecord(FieldReader& f, DistanceRecord& r);
bool ParseHeightRecord(FieldReader& f, bool zenith, HeightRecord& r);

// Observation kinds a network type uses; records of other kinds are read and ignored.
bool UsesDirections(int network_type);  // also distances
bool UsesHeights(int network_type);

// The points of a two-point observation, looked up in the point table.
struct ObservationPoints {
  enum class Problem { kNone, kStationMissing, kTargetMissing, kSamePoint };
  Problem problem = Problem::kNone;
  long station = -1, target = -1;
};
ObservationPoints LookUpPoints(const PointTable& points, const std::string& station,
                               const std::string& target);

// The listing line of a point problem: prefix ("Fehler in Streckenmessung: ") + the offending
// number + " Standpunkt fehlt." / " Zielpunkt fehlt." / " Stand und Zielpunkt gleich.".
std::string PointProblemText(const char* prefix, const ObservationPoints& r, const std::string& station,
                             const std::string& target);

// After height differences and zenith angles, comment and continuation lines are passed over:
// advances to the next key that is neither. False at the end of the control file.
bool SkipToKeyAfterHeightRecord(ControlStream& stream, int& key);
// Whether a record kind ends a block of height records (then the fictitious height differences
// follow): anything but "$DH", "$ZD" and "$HF".
inline bool EndsHeightBlock(int key) { return key != kRecDH && key != kRecZD && key != kRecHF; }

// The reduction record: the ellipsoid record for the latitude of the centroid of all points
// (grid coordinates with the offsets added), as the direction reduction uses it.
struct RunParams;
Ellipsoid ReductionRecord(const PointTable& points, const RunParams& params);

// The height difference a zenith angle z (gon) over the horizontal distance s gives, with the
// instrument height i and the target height t, on the reference record: at exactly 100 gon
// 0.435 s² / sqrt(N M) + i − t, otherwise s / tan(z) + 0.435 s² / N + i − t.
double ZenithHeightDifference(double s, double z, double i, double t, const Ellipsoid& reference);

}  // namespace lota
