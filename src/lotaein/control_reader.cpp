// The reading loop of the control file.
#include "lotaein/control_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "text/encoding.h"
#include "records/observation_records.h"
#include "text/file_names.h"
#include "text/number_format.h"
#include "records/parameter_records.h"
#include "text/real48.h"
#include "lotaein/driver.h"
#include "lotaein/record_readers.h"
#include "lotaein/undulations.h"

namespace lota::ein {
namespace {

// Record kinds before which the point table must be complete.
bool NeedsFinishedPoints(int code) {
  switch (code) {
    case kRecRS: case kRecST: case kRecSR: case kRecDH: case kRecSH: case kRecSF:
    case kRecRF: case kRecHF: case kRecGF: case kRecWF: case kRecKV: case kRecGV:
      return true;
    default:
      return false;
  }
}

bool HasFictitiousHeightCheck(int network_type) {
  return network_type == kNetHeight || network_type == kNetMixedGrid ||
         network_type == kNetMixedGeographic || network_type == kNetMixedEllipsoidal;
}

void OpenIncludeFile(RunContext& ctx, FieldReader& f) {
  // The file name is the rest of the line after the blank that follows the key.
  std::string_view rest = f.Rest();
  if (!rest.empty()) rest.remove_prefix(1);
  const std::string name(Trim(rest));
  ctx.progress.Status("Lese: " + name);
  ctx.progress.Advance(10);
  const auto path = ctx.Resolve(name);
  switch (ctx.stream.OpenInclude(path)) {
    case ControlStream::IncludeResult::kOk:
      return;
    case ControlStream::IncludeResult::kCannotOpen:
      ctx.Fatal(name + " Datei nicht gefunden");
      return;
    case ControlStream::IncludeResult::kAlreadyOpen:
      // An include file naming itself (or a file that named it) would never end.
      ctx.Error("FEHLER: " + name + " wird bereits gelesen, Satz übergangen.");
      return;
    case ControlStream::IncludeResult::kTooDeep:
      ctx.Error("FEHLER: " + name + " zu tief verschachtelt, Satz übergangen.");
      return;
  }
}

// The current iteration of "ITERCNT" (its first number), or nothing when the file holds no
// readable number: an empty or damaged file must not pass for iteration 0, the final pass.
std::optional<int> CurrentIteration(TextReader& itercnt) {
  std::string line;
  if (!itercnt.ReadLine(line)) return std::nullopt;
  FieldReader f(line, 0);
  long long current = 0;
  if (f.Int(current) != FieldReader::Result::kOk || !f.AtEndOfToken()) return std::nullopt;
  if (current < std::numeric_limits<int>::min() || current > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(current);
}

// The robust factors of the previous pass: one 6-byte real per row, each finite and not negative.
// The count against the rows is checked once the rows are known (CheckRobustFactorCount).
void ReadRobustFactors(RunContext& ctx) {
  BinaryFile pfakt;
  if (!ctx.OpenBinaryForReading(pfakt, "PFAKT")) return;
  std::error_code ec;
  const auto bytes = fs::file_size(ctx.Resolve("PFAKT"), ec);
  if (ec) {
    LaterPassFatal(ctx, "FEHLER: PFAKT nicht lesbar");
    return;
  }
  auto& factors = ctx.obs.robust_factors;
  ctx.obs.robust_factor_bytes = static_cast<long long>(bytes);
  Real48Bytes b;
  while (pfakt.Read(b.data(), b.size())) {
    const double x = DecodeReal48(b);
    if (!std::isfinite(x) || std::signbit(x)) {  // also -0
      LaterPassFatal(ctx, "FEHLER: PFAKT: ungültiger Faktor in Satz " + std::to_string(factors.size() + 1));
      factors.clear();
      ctx.obs.robust_factor_bytes = -1;  // reported already
      return;
    }
    factors.push_back(x);
  }
}

}  // namespace

void LaterPassFatal(RunContext& ctx, std::string_view message) {
  // A later pass writes no listing of its own; its failure goes to the end of the listing the
  // listing pass wrote (the chain gives "NUL" as the listing of later passes), through a copy that
  // replaces it when the run ends.
  if (!ctx.listing.IsOpen()) {
    const bool to_nowhere = ctx.listing_path == fs::path("/dev/null");
    const fs::path earlier = to_nowhere ? fs::path(DefaultListingName(ctx.control_path.string())) : ctx.listing_path;
    if (!ctx.listing.Append(ctx.listing_file.StageCopy(earlier))) {
      std::fprintf(stderr, "%s\n", std::string(message).c_str());
    }
  }
  ctx.Fatal(message);
}

bool CheckRobustFactorCount(RunContext& ctx, std::size_t rows) {
  if (ctx.listing_pass || ctx.params.mode != kModeRobust) return true;
  const long long expected = static_cast<long long>(rows) * static_cast<long long>(sizeof(Real48Bytes));
  if (ctx.obs.robust_factor_bytes == expected) return true;
  if (ctx.obs.robust_factor_bytes < 0) return false;
  LaterPassFatal(ctx, "FEHLER: PFAKT hat " + std::to_string(ctx.obs.robust_factor_bytes) + " Bytes, erwartet " +
                          std::to_string(rows) + " Faktoren (" + std::to_string(expected) + " Bytes)");
  return false;
}

bool IsLaterPass(const RunContext& ctx) {
  TextReader itercnt;
  if (!itercnt.Open(ctx.Resolve("ITERCNT"))) return false;  // the first pass creates it
  const std::optional<int> current = CurrentIteration(itercnt);
  // An unreadable ITERCNT still marks a later pass: the run fails there, leaving the listing be.
  if (!current) return true;
  ControlStream stream;
  if (!stream.OpenMain(ctx.control_path)) return false;
  while (stream.NextKey() && stream.Code() != kRecEnd) {
    if (stream.Code() != kRecNT) continue;
    RunParams p;
    FieldReader f = stream.Fields();
    ParseNetworkType(f, p);
    return *current != p.iterations;
  }
  return false;
}

void ReadControlFile(RunContext& ctx) {
  auto& r = ctx.reader;
  auto& s = ctx.stream;
  s.OnLineTooLong([&ctx](const fs::path& file, long line) { ctx.Error(ControlStream::LineTooLongText(file, line)); });
  r.record_kind = kRecUnknown;
  while (!ctx.stop && s.NextKey()) {
    int key = s.Code();
    // After height differences and zenith angles, comments and continuation lines are passed
    // over; leaving the height block runs the fictitious height difference check.
    if (r.record_kind == kRecDH || r.record_kind == kRecZD) {
      if (!SkipToKeyAfterHeightRecord(s, key)) break;
      if (EndsHeightBlock(key)) CheckFictitiousHeightDifferences(ctx);
      if (ctx.stop) break;
    }
    if (key != kRecUnknown) {
      r.record_kind = key;
    } else if (r.record_kind == kRecUnknown) {
      continue;  // nothing to continue yet
    }
    const int kind = r.record_kind;
    FieldReader fields = s.Fields();

    if (ctx.listing_pass && !r.points_listed && NeedsFinishedPoints(kind)) {
      r.points_listed = true;
      FinishPointTable(ctx);
      if (ctx.stop) break;
    }
    if (!r.observations_started &&
        (kind == kRecRS || kind == kRecST || kind == kRecDH || kind == kRecZD || kind == kRecSH)) {
      r.observations_started = true;
      if (ctx.params.geoid_type == 4 || ctx.params.geoid_type == 9) InterpolateUndulations(ctx);
    }
    if (kind == kRecRZ || kind == kRecAZ || kind == kRecST || kind == kRecSH) EnsureReductionRecord(ctx);
    if (ctx.stop) break;

    if (ReadParameterRecord(ctx, kind, fields)) continue;
    if (IsIncludeRecord(kind)) {
      OpenIncludeFile(ctx, fields);
      continue;
    }
    const int net = ctx.params.network_type;
    switch (kind) {
      case kRecEnd:
        fields.Rest();
        if (HasFictitiousHeightCheck(net)) {
          // Fictitious rows refer to the sorted point table.
          if (ctx.listing_pass && !r.points_listed) {
            r.points_listed = true;
            FinishPointTable(ctx);
          }
          CheckFictitiousHeightDifferences(ctx);
        }
        return;
      case kRecSQ:
        // Outside a session nothing is read: the next key follows on the same line.
        s.KeyFollowsOnSameLine();
        break;
      case kRecFP:
      case kRecNP:
      case kRecFL:
      case kRecFH:
        if (ctx.listing_pass) ReadPointRecord(ctx, kind, fields);
        else LoadPreviousPassPoints(ctx, kind);
        break;
      case kRecNI:
        if (ctx.listing_pass) ReadHeightLevelRecord(ctx, fields);
        break;
      case kRecRS: ReadStationRecord(ctx, fields); break;
      case kRecRZ:
      case kRecAZ: ReadDirectionRecord(ctx, kind, fields); break;
      case kRecST: ReadDistanceRecord(ctx, fields); break;
      case kRecDH:
      case kRecZD: ReadHeightRecord(ctx, kind, fields); break;
      case kRecSH:
        if (net == kNetMixedGrid || net == kNetCartesianTrf || net == kNetMixedGeographic ||
            net == kNetMixedEllipsoidal) {
          ReadSessionRecord(ctx, fields);
        } else if (net == kNetCartesian) {
          ReadCartesianSessionRecord(ctx, fields);
        }
        break;
      case kRecKV:
        if (net == kNetMixedGrid) ReadGpsPointRecord(ctx, kind, fields);
        break;
      case kRecGV:
        if (net == kNetGrid) ReadGpsPointRecord(ctx, kind, fields);
        break;
      default:  // "$CC", "$PD", "$SR", "$LA", and "$SV"/"$SK" outside a session: line skipped
        break;
    }
  }
}

void RunIterationControl(RunContext& ctx) {
  auto& p = ctx.params;
  // A second "$NT" changes the parameters only: the pass state is decided once per run.
  if (ctx.reader.pass_state_known) return;
  ctx.reader.pass_state_known = true;
  TextReader itercnt;
  if (!itercnt.Open(ctx.Resolve("ITERCNT"))) {
    // First pass: create the pass state.
    const std::string line = std::to_string(p.iterations) + PasReal(1e16) + "\n";
    if (!WriteTextFileAtomically(ctx.Resolve("ITERCNT"), line)) ctx.ReportOpenFailure("ITERCNT", errno);
    p.current_iteration = p.iterations;
    ctx.CreateBinary(ctx.files.pmat0, "PMAT0.$");
    ctx.CreateBinary(ctx.files.pfakt, "PFAKT");
    TextWriter protocol;
    if (ctx.CreateText(protocol, "ITERPROT.LST")) protocol.Close();
    // The height levels are kept with the points and written when the run ends.
    BinaryFile levels;
    if (ctx.CreateBinary(levels, "PKTNIV.DAT")) levels.Close();
    ctx.write_height_levels = true;
  } else {
    const std::optional<int> current = CurrentIteration(itercnt);
    if (!current) {
      ctx.listing_pass = false;
      ctx.listing.Discard();
      LaterPassFatal(ctx, "FEHLER: ITERCNT nicht lesbar");
      return;
    }
    p.current_iteration = *current;
    if (!ReadHeightLevelFile(ctx.Resolve("PKTNIV.DAT"), ctx.previous_levels)) {
      ctx.ReportOpenFailure("PKTNIV.DAT", errno);
    }
  }
  ctx.listing_pass = p.current_iteration == p.iterations;
  if (!ctx.listing_pass) {
    ctx.listing.Discard();
    if (p.mode == kModeRobust) {
      ReadRobustFactors(ctx);
    }
  }
}

}  // namespace lota::ein
