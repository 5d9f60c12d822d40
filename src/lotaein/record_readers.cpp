// The GPS record readers of the reading loop.
#include "lotaein/record_readers.h"

#include "lotaein/gps_reader.h"

namespace lota::ein {

// The flag passed to ReadSession selects the Cartesian form of the session record.
void ReadSessionRecord(RunContext& ctx, FieldReader& fields) { ReadSession(ctx, fields, false); }
void ReadCartesianSessionRecord(RunContext& ctx, FieldReader& fields) { ReadSession(ctx, fields, true); }
void ReadGpsPointRecord(RunContext& ctx, int code, FieldReader& fields) { ReadGpsPoint(ctx, code, fields); }

// Lists the use of the GPS points first, then writes the GPS point list.
void ListGpsPoints(RunContext& ctx) {
  ListGpsPointUse(ctx);
  WriteGpsPointList(ctx);
}

}  // namespace lota::ein
