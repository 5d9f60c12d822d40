// Reading the control file: the reading loop, the dispatch on record kinds and the parameter
// records.
#pragma once

#include "records/control_record.h"
#include "lotaein/run_context.h"

namespace lota::ein {

// Reads records from ctx.stream until "$$$", the end of the control file or a fatal error,
// filling the run parameters, writing the parameter listing and handing point, observation and
// GPS records to their readers.
void ReadControlFile(RunContext& ctx);

// One parameter record ("$RD", "$AU", "$NT", "$EL", "$KS", "$QG", "$GW", "$MS", "$MR", "$MH",
// "$MV", "$MA", "$MN", "$R0", "$S0", "$H0", "$P0", "$V0", "$G0", "$RT", "$YO", "$XO", "$PF",
// "$LS", "$SG", "$WG"). Returns false when `code` is not a parameter record.
bool ReadParameterRecord(RunContext& ctx, int code, FieldReader& fields);

// The pass state of "$NT": creates ITERCNT and the pass files on the first pass, reads the
// current iteration on later ones, and sends the listing to nowhere on passes that are not the
// listing pass.
void RunIterationControl(RunContext& ctx);

// A fatal error of a pass after the listing pass: the message goes to the end of the listing
// the listing pass wrote (its default name when this run's listing is "NUL"); exit code 9.
void LaterPassFatal(RunContext& ctx, std::string_view message);

// On a later pass of a robust adjustment: the factors of "PFAKT" must be one per row of the
// solver files; otherwise a fatal error and false.
bool CheckRobustFactorCount(RunContext& ctx, std::size_t rows);

// Whether this run is a pass after the listing pass, known before anything is written: the
// current iteration of "ITERCNT" differs from the iteration count of the control file's first
// "$NT" record (the comparison RunIterationControl makes when the reading reaches that record).
// Such a pass never creates or truncates the listing.
bool IsLaterPass(const RunContext& ctx);

// The listing line of a geoid model type.
const char* GeoidModelListingLine(int type);

}  // namespace lota::ein
