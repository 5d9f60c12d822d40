// The control file read a second time: parameters, the point lists, and the observation sections
// taking their rows of the solver's results in the order the preprocessor wrote them.
#include <algorithm>
#include <cstdio>

#include "text/encoding.h"
#include "text/file_names.h"
#include "records/gps_records.h"
#include "records/observation_records.h"
#include "records/parameter_records.h"
#include "lotaaus/driver.h"
#include "lotaaus/observation_sections.h"
#include "lotaaus/points.h"

namespace lota::aus {
namespace {

// True for the height network and the three mixed types; only for these does ReadFictitiousHeights
// look for the file of fictitious height differences.
bool ReadsFictitiousHeights(int network_type) {
  return network_type == kNetHeight || network_type == kNetMixedGrid || network_type == kNetMixedGeographic ||
         network_type == kNetMixedEllipsoidal;
}

// The record is parsed before the open-set check, and the AZ flag selects how the fields are read.
// A direction counts only inside a set opened by Station and only when both points are found in
// the table.
void Direction(Context& ctx, int code, FieldReader& f) {
  auto& s = ctx.sections;
  if (!UsesDirections(ctx.params.network_type)) return;
  DirectionRecord r;
  const bool ok = ParseDirectionRecord(f, code == kRecAZ, r);
  if (!s.set_open || !ok) return;
  const ObservationPoints pts = LookUpPoints(ctx.points, s.set_station, r.target);
  if (pts.problem != ObservationPoints::Problem::kNone) {
    // A missing station was already listed by Station when the set opened, so only the other point
    // problems are listed here.
    if (pts.problem != ObservationPoints::Problem::kStationMissing) {
      ctx.listing.Line(PointProblemText("Fehler in Richtungsmessung: ", pts, s.set_station, r.target));
    }
    return;
  }
  ++s.directions;
  // The post-increment makes the last argument true for the set's first accepted direction only: 0
  // gives true and becomes 1, and every later direction gives false.
  DirectionResult(ctx, r, s.set_station, pts.station, pts.target, s.set_directions++ == 0);
}

// Opens a new direction set even when the station is not in the point table. In that case the
// message is listed once here, and the set's directions are then dropped quietly in Direction.
void Station(Context& ctx, FieldReader& f) {
  auto& s = ctx.sections;
  if (!UsesDirections(ctx.params.network_type)) return;
  StationRecord r;
  ParseStationRecord(f, r);
  if (ctx.points.Find(r.station) < 0) {
    ctx.listing.Line("Fehler in Richtungsmessung: " + r.station + " Standpunkt fehlt.");
  }
  s.set_open = true;
  s.set_station = r.station;
  s.set_reduce = r.reduce;
  // Reset so the next accepted direction is treated as the first of this set.
  s.set_directions = 0;
  ++s.sets;
}

// Unlike Direction, every point problem is listed, a missing station included, since a distance
// record stands alone.
void Distance(Context& ctx, FieldReader& f) {
  if (!UsesDirections(ctx.params.network_type)) return;
  DistanceRecord r;
  if (!ParseDistanceRecord(f, r)) return;
  const ObservationPoints pts = LookUpPoints(ctx.points, r.station, r.target);
  if (pts.problem != ObservationPoints::Problem::kNone) {
    ctx.listing.Line(PointProblemText("Fehler in Streckenmessung: ", pts, r.station, r.target));
    return;
  }
  ++ctx.sections.distances;
  DistanceResult(ctx, r, pts.station, pts.target);
}

// Zenith angle records are parsed and reported with their own wording. The fictitious flag is set
// only by ReadFictitiousHeights.
void Height(Context& ctx, int code, FieldReader& f, bool fictitious = false) {
  if (!UsesHeights(ctx.params.network_type)) return;
  HeightRecord r;
  if (!ParseHeightRecord(f, code == kRecZD, r)) return;
  const ObservationPoints pts = LookUpPoints(ctx.points, r.point1, r.point2);
  if (pts.problem != ObservationPoints::Problem::kNone) {
    ctx.listing.Line(PointProblemText(code == kRecZD ? "Fehler in Zenitwinkelmessung: " : "Fehler in Höhenmessung: ",
                                      pts, r.point1, r.point2));
    return;
  }
  ++ctx.sections.heights;
  HeightResult(ctx, r, pts.station, pts.target, fictitious);
}

// A GPS session: read and accepted or skipped exactly as the preprocessor did.
void Session(Context& ctx, FieldReader& f) {
  const int t = ctx.params.network_type;
  if (!(t == kNetMixedGrid || t == kNetCartesianTrf || t == kNetMixedGeographic || t == kNetMixedEllipsoidal ||
        t == kNetCartesian)) {
    return;
  }
  auto& stream = ctx.stream;
  // A session spans several control lines, so the block reader pulls further lines from the same
  // stream through this lambda.
  auto next_line = [&](std::string& line) {
    if (!stream.NextLine()) return false;
    line = stream.CurrentLine();
    return true;
  };
  auto state = [&](const std::string& number) {
    return ctx.points.Find(number) >= 0 ? VectorPointState::kKnown : VectorPointState::kMissing;
  };
  // The last argument is true only for the two Cartesian network types.
  const SessionBlock s =
      ReadSessionBlock(f, next_line, state, t == kNetCartesian || t == kNetCartesianTrf);
  // When the block reader stopped on a line that begins the next record, the stream is told the
  // key lies on that line, so it is not skipped.
  if (s.line_pushed_back) stream.KeyFollowsOnSameLine();
  // Messages are listed whether or not the session is accepted.
  for (const std::string& m : s.messages) ctx.listing.Line(m);
  if (!s.accepted || s.vectors.empty()) return;
  std::string message;
  // A failed sigma check drops the whole session after its reason is listed.
  if (!CheckSessionSigmas(s, ctx.params, message)) {
    ctx.listing.Line(message);
    return;
  }
  SessionResult(ctx, s);
}

// An imported GPS point ("$KV" in networks of type 3, "$GV" in type 2).
void GpsPoint(Context& ctx, int code, FieldReader& f) {
  const int t = ctx.params.network_type;
  const bool grid = code == kRecGV;
  if (grid ? t != kNetGrid : t != kNetMixedGrid) return;
  GpsPointRecord r;
  if (ParseGpsPointRecord(f.Rest(), grid, r) != GpsPointParse::kOk) return;
  const long point = ctx.points.Find(r.number);
  // A point that is not in the table is skipped without a message, and so is a record that fails
  // the check below.
  if (point < 0) return;
  // The group is clamped so it can index point_group_factor: for example -1 becomes 0, and any
  // value past the end becomes kGpsGroups - 1.
  const int group = std::clamp(ctx.params.point_group, 0, kGpsGroups - 1);
  std::string message;
  if (!CheckGpsPointRecord(r, ctx.params.point_group_factor[static_cast<std::size_t>(group)], message)) return;
  GpsPointResult(ctx, r, point);
}

// The fictitious height differences of the preprocessor: read once, at the same place as there,
// then the file is deleted.
void ReadFictitiousHeights(Context& ctx) {
  auto& s = ctx.sections;
  if (s.fictitious_read || !ReadsFictitiousHeights(ctx.params.network_type)) return;
  // Set before the file is opened, so a missing file is not tried again later in the run.
  s.fictitious_read = true;
  const fs::path path = ctx.Resolve("FINGDH");
  TextReader in;
  if (!in.Open(path)) return;
  std::string line;
  // Stops early when a fatal error has set ctx.stop.
  while (!ctx.stop && in.ReadLine(line)) {
    // Only lines whose first three characters give the DH key are used; their fields start after
    // those three characters.
    if (KeyCode(std::string_view(line).substr(0, 3)) != kRecDH) continue;
    FieldReader f(line, 3);
    Height(ctx, kRecDH, f, true);
  }
  in.Close();
  // The file is removed once read, however many of its lines were used; the result of the removal
  // is not checked.
  std::remove(path.c_str());
}

void OpenInclude(Context& ctx, FieldReader& f) {
  std::string_view rest = f.Rest();
  // Drops the one separator character that follows the key before the name is trimmed.
  if (!rest.empty()) rest.remove_prefix(1);
  const std::string name(Trim(rest));
  if (ctx.stream.OpenInclude(ctx.Resolve(name)) != ControlStream::IncludeResult::kOk) {
    ctx.Fatal("FEHLER Kann " + name + " nicht lesen!");
  }
}

void Parameter(Context& ctx, int code, FieldReader& f) {
  auto& p = ctx.params;
  auto& l = ctx.listing;
  switch (code) {
    case kRecRD:
      ParseLayout(f, p);
      l.SetMargin(p.margin);
      l.SetLinesPerSheet(p.lines_per_sheet);
      break;
    case kRecAU:
      ParseTitle(f, p);
      l.Header().title = p.title;
      break;
    case kRecNT: {
      const NetworkTypeFindings n = ParseNetworkType(f, p);
      // The type as parsed is kept before StartAdjustmentResults runs, so the message shows the
      // value from the record.
      const int type_read = p.network_type;
      StartAdjustmentResults(ctx);  // decides on the listing first
      if (n.invalid_type) ctx.listing.Line("Falscher Netztyp " + std::to_string(type_read));
      if (n.invalid_scale) ctx.listing.Line("Falscher Maßststab." + std::to_string(n.scale_read) + " zul. (0,1).");
      break;
    }
    case kRecEL: ParseEllipsoid(f, p); break;
    case kRecKS: ParseProjection(f, p); break;
    case kRecQG:
      ParseGeoidModel(f, p);
      ConvertGeoidParameters(p);
      break;
    case kRecGW:
      ParseLimits(f, p);
      // The test constants depend on Alfa0 and Beta0 as well as on f: a limit record after "$NT"
      // (the usual order) renews those computed there with the preset levels.
      if (ctx.results.loaded) {
        // The noncentrality values are cleared so that none computed with the previous test
        // constants remain.
        PrepareTests(ctx);
        ctx.gps.noncentrality.clear();
      }
      break;
    case kRecMS: ParseDistanceFormula(f, p, ctx.distance_formulas_seen); break;
    case kRecMR: ParseDirectionFormula(f, p, ctx.direction_formulas_seen); break;
    case kRecMH: ParseHeightFormula(f, p, ctx.height_formulas_seen); break;
    case kRecMV: ParseVectorAccuracy(f, p); break;
    case kRecMA: ParseConnectionSigmas(f, p); break;
    case kRecMN: ParseNewPointSigmas(f, p); break;
    case kRecV0: ParseGroupFactor(f, p, true); break;
    case kRecG0: ParseGroupFactor(f, p, false); break;
    case kRecRT: ParseVectorTransformation(f, p); break;
    case kRecSG: ParseGroup(f, p, true); break;
    case kRecWG: ParseGroup(f, p, false); break;
    // Takes the remaining codes accepted by IsParameterRecord, R0 through LS.
    default: ParseSimpleParameter(code, f, p); break;
  }
}

// Every code listed here is routed to Parameter; those without their own case there reach
// ParseSimpleParameter.
bool IsParameterRecord(int code) {
  switch (code) {
    case kRecRD: case kRecAU: case kRecNT: case kRecEL: case kRecKS: case kRecQG: case kRecGW:
    case kRecMS: case kRecMR: case kRecMH: case kRecMV: case kRecMA: case kRecMN: case kRecV0:
    case kRecG0: case kRecRT: case kRecSG: case kRecWG: case kRecR0: case kRecS0: case kRecH0:
    case kRecP0: case kRecYO: case kRecXO: case kRecPF: case kRecLS:
      return true;
    default:
      return false;
  }
}

}  // namespace

void ReadControlFile(Context& ctx) {
  auto& s = ctx.stream;
  // An over-long line is listed as an error, and reading goes on.
  s.OnLineTooLong([&ctx](const fs::path& file, long line) { ctx.Error(ControlStream::LineTooLongText(file, line)); });
  // A line without a known key continues the record kind seen last. Lines before the first key are
  // skipped.
  int kind = kRecUnknown;
  while (!ctx.stop && s.NextKey()) {
    int key = s.Code();
    // After a DH or ZD record the stream is moved on to the next key. When that key ends the
    // height block, the fictitious heights are read at that point, where the preprocessor read
    // them.
    if (kind == kRecDH || kind == kRecZD) {
      if (!SkipToKeyAfterHeightRecord(s, key)) break;
      if (EndsHeightBlock(key)) ReadFictitiousHeights(ctx);
      // Reading the fictitious heights may have set stop.
      if (ctx.stop) break;
    }
    if (key != kRecUnknown) kind = key;
    else if (kind == kRecUnknown) continue;
    FieldReader fields = s.Fields();
    if (IsParameterRecord(kind)) {
      Parameter(ctx, kind, fields);
      continue;
    }
    if (IsIncludeRecord(kind)) {
      OpenInclude(ctx, fields);
      continue;
    }
    switch (kind) {
      // Returns directly, so the call after the loop is not reached; ReadFictitiousHeights also
      // does nothing once it has run.
      case kRecEnd:
        ReadFictitiousHeights(ctx);
        return;
      case kRecSQ:
        // The stream is told that another key follows on this same line.
        s.KeyFollowsOnSameLine();
        break;
      case kRecPD: {
        std::string_view rest = fields.Rest();
        ctx.pd_path = NormaliseStoredPath(Trim(rest));
        break;
      }
      case kRecFP:
      case kRecNP:
      case kRecFL:
      case kRecFH:
        // The lists are loaded at the first point-list record only, because LoadPointLists sets
        // points_loaded; later such records do nothing.
        if (!ctx.points_loaded) LoadPointLists(ctx);
        break;
      case kRecRS: Station(ctx, fields); break;
      case kRecRZ:
      case kRecAZ: Direction(ctx, kind, fields); break;
      case kRecST: Distance(ctx, fields); break;
      case kRecDH:
      case kRecZD: Height(ctx, kind, fields); break;
      case kRecSH: Session(ctx, fields); break;
      case kRecKV:
      case kRecGV: GpsPoint(ctx, kind, fields); break;
      default:  // "$CC", "$SR", "$SV", "$SK", "$LA", "$NI", and the rest: skipped
        break;
    }
  }
  // The end of the control file without "$$$" closes a height block as well.
  if (!ctx.stop) ReadFictitiousHeights(ctx);
}

}  // namespace lota::aus
