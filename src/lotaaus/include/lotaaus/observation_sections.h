// The distance, direction and height-difference sections of the listing after the adjustment,
// their table rows and the robust down-weighting.
#pragma once

#include "records/gps_records.h"
#include "records/observation_records.h"
#include "lotaaus/context.h"
#include "lotaaus/reliability.h"

namespace lota::aus {

// The comparison value of the t test and δ0, once f and the limits are known.
void PrepareTests(Context& ctx);

// One accepted observation with the points looked up; each takes the next row of the results.
void DistanceResult(Context& ctx, const DistanceRecord& r, long station, long target);
void DirectionResult(Context& ctx, const DirectionRecord& r, const std::string& station_name, long station,
                     long target, bool first_of_set);
void HeightResult(Context& ctx, const HeightRecord& r, long point1, long point2, bool fictitious);

// An accepted GPS session: its rows of the results, its figures, its lines and table rows.
void SessionResult(Context& ctx, const SessionBlock& s);

// An accepted imported GPS point ("$KV" WGS84 variant, "$GV" start-system variant) with its
// point looked up: its three or two rows of the results, its lines and its table row.
void GpsPointResult(Context& ctx, const GpsPointRecord& r, long point);

// The reliability figures of one observation with this run's test values, and whether it counts
// as a gross error.
ReliabilityFigures JudgeObservation(const Context& ctx, double v, double sigma_v2, double p, bool& gross);

// The first lines of a sheet of the listing after the adjustment, up to the title line with its
// sheet number; the line count is then 7.
// `gap_after_title` puts an empty line after the job title (the GPS vector section).
void SheetHeaderLines(Context& ctx, const std::string& title_with_sheet, bool gap_after_title = false);

// Lines per sheet of this listing (65 when "$RD" gave none).
int LinesPerSheet(const Context& ctx);

}  // namespace lota::aus
