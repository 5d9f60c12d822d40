// The readers of point, observation and GPS records, and the steps that follow the reading.
// Each reader takes the fields of its record line; a reader that is not built yet skips its line.
#pragma once

#include "common/control_record.h"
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
