// The readers of point, observation and GPS records, and the steps that follow the reading.
// Each reader takes the fields of its record line; a reader that is not built yet skips its line.
#pragma once

#include <vector>

#include "records/control_record.h"
#include "records/point_table.h"
#include "lotaein/run_context.h"

namespace lota::ein {

// Points ("$FP", "$NP", "$FL", "$FH") and height levels ("$NI") on the listing pass.
void ReadPointRecord(RunContext& ctx, int code, FieldReader& fields);
void ReadHeightLevelRecord(RunContext& ctx, FieldReader& fields);
// Later passes: loads the points of the previous pass once, in place of the point records.
void LoadPreviousPassPoints(RunContext& ctx, int code);
// Finishes the point table (sorting, checks) and writes the point listing; once per run.
void FinishPointTable(RunContext& ctx);

// Terrestrial observations.
void ReadStationRecord(RunContext& ctx, FieldReader& fields);
void ReadDirectionRecord(RunContext& ctx, int code, FieldReader& fields);
void ReadDistanceRecord(RunContext& ctx, FieldReader& fields);
void ReadHeightRecord(RunContext& ctx, int code, FieldReader& fields);
// Adds fictitious height differences for points that have none.
void CheckFictitiousHeightDifferences(RunContext& ctx);
// The nearest point (grid distance) whose height is not 0, for fictitious height differences:
// a grid of cells of about one point each, searched in rings. Ties go to the point first in the
// table, as a search through the whole table would give.
class NearestHeightPoint {
 public:
  explicit NearestHeightPoint(const PointTable& points);
  // The point nearest to point i other than i itself; -1 when there is none.
  long Find(long i) const;

 private:
  long CellY(double y) const;
  long CellX(double x) const;
  const PointTable& points_;
  long candidates_ = 0;
  double min_y_ = 0, max_y_ = 0, min_x_ = 0, max_x_ = 0, cell_ = 1;
  long ny_ = 0, nx_ = 0;
  std::vector<std::vector<long>> cells_;
};

// The level correction of point i for a height level: its height in that level (PKTNIV.DAT) minus
// its height; 0 for its own level, and 0 with a warning for a level the point does not have.
double LevelCorrection(RunContext& ctx, long i, int level);

// Builds the reduction record when its constants are still zero.
void EnsureReductionRecord(RunContext& ctx);

// GPS sessions and imported GPS points.
void ReadSessionRecord(RunContext& ctx, FieldReader& fields);
void ReadCartesianSessionRecord(RunContext& ctx, FieldReader& fields);
void ReadGpsPointRecord(RunContext& ctx, int code, FieldReader& fields);

// After reading.
void CheckPointDetermination(RunContext& ctx);
void ListGpsPoints(RunContext& ctx);
void WritePointFiles(RunContext& ctx);

}  // namespace lota::ein
