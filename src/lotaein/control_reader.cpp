// The reading loop of the control file.
#include "lotaein/control_reader.h"

#include <cerrno>

#include "text/encoding.h"
#include "records/observation_records.h"
#include "text/file_names.h"
#include "text/number_format.h"
#include "records/parameter_records.h"
#include "text/real48.h"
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

// The current iteration of "ITERCNT" (its first number; 0 when it cannot be read).
int CurrentIteration(TextReader& itercnt) {
  std::string line;
  long long current = 0;
  if (itercnt.ReadLine(line)) {
    FieldReader f(line, 0);
    f.Int(current);
  }
  return static_cast<int>(current);
}

}  // namespace

bool IsLaterPass(const RunContext& ctx) {
  TextReader itercnt;
  if (!itercnt.Open(ctx.Resolve("ITERCNT"))) return false;  // the first pass creates it
  const int current = CurrentIteration(itercnt);
  ControlStream stream;
  if (!stream.OpenMain(ctx.control_path)) return false;
  while (stream.NextKey() && stream.Code() != kRecEnd) {
    if (stream.Code() != kRecNT) continue;
    RunParams p;
    FieldReader f = stream.Fields();
    ParseNetworkType(f, p);
    return current != p.iterations;
  }
  return false;
}

void ReadControlFile(RunContext& ctx) {
  auto& r = ctx.reader;
  auto& s = ctx.stream;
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
    p.current_iteration = CurrentIteration(itercnt);
    if (!ReadHeightLevelFile(ctx.Resolve("PKTNIV.DAT"), ctx.previous_levels)) {
      ctx.ReportOpenFailure("PKTNIV.DAT", errno);
    }
  }
  ctx.listing_pass = p.current_iteration == p.iterations;
  if (!ctx.listing_pass) {
    ctx.listing.Discard();
    if (p.mode == kModeRobust) {
      // The robust factors of the previous pass, one 6-byte real per observation row.
      BinaryFile pfakt;
      if (ctx.OpenBinaryForReading(pfakt, "PFAKT")) {
        Real48Bytes b;
        while (pfakt.Read(b.data(), b.size())) ctx.obs.robust_factors.push_back(DecodeReal48(b));
      }
    }
  }
}

}  // namespace lota::ein
