// Point records, height levels, the point listing and the point exchange files.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unordered_map>

#include "text/encoding.h"
#include "text/number_format.h"
#include "lotaein/point_geodesy.h"
#include "records/point_layout.h"
#include "lotaein/record_readers.h"

namespace lota::ein {
namespace {

using Result = FieldReader::Result;

// Only mixed grid and mixed ellipsoidal networks list an undulation column.
bool HasUndulationColumn(int t) { return t == kNetMixedGrid || t == kNetMixedEllipsoidal; }

// kNetCartesian, kNetCartesianTrf and kNetHeight are not among these types, so their points are
// not checked for close pairs.
bool ChecksMinimumDistance(int t) {
  return t == kNetGrid || t == kNetMixedGrid || t == kNetGeographic || t == kNetMixedGeographic ||
         t == kNetMixedEllipsoidal;
}

// Builds the point section of the listing: a title with position and height status, and two
// heading lines chosen by layout. point_order 1 puts x before y in grid layouts, as PointLine
// does.
ListingSection MakePointSection(const RunParams& p) {
  ListingSection s;
  s.title = "Lagestatus " + PasStr(static_cast<long long>(p.position_status), 5) + " Höhenstatus " +
            PasStr(static_cast<long long>(p.height_status), 5) + "   Seite ";
  const bool x_first = p.point_order == 1;
  const int t = p.network_type;
  switch (LayoutOf(t)) {
    case PointLayout::kGeographic:
      s.heads = {" Nr. PUNKTNUMMER      NIV       B                L            Höhe       mB       mL       mH",
                 "                            (°  `  \")        (°  `  \")         (m)       (m)      (m)      (m)"};
      break;
    case PointLayout::kCartesian:
      s.heads = {" Nr. PUNKTNUMMER      NIV        X             Y          Z          mX       mY       mH",
                 "                                (m)           (m)        (m)         (m)      (m)      (m)"};
      break;
    case PointLayout::kGrid:
      if (HasUndulationColumn(t)) {
        s.heads = {x_first ? " Nr. PUNKTNUMMER      NIV        x            y      Höhe    UND     mx      my     mH"
                           : " Nr. PUNKTNUMMER      NIV        y            x      Höhe    UND     my      mx     mH",
                   "                                (m)          (m)      (m)    (m)     (m)     (m)    (m)"};
      } else {
        s.heads = {x_first ? " Nr. PUNKTNUMMER      NIV        x            y       Höhe        mx      my      mH"
                           : " Nr. PUNKTNUMMER      NIV        y            x       Höhe        my      mx      mH",
                   "                                (m)          (m)       (m)        (m)     (m)     (m)"};
      }
      break;
  }
  s.rule_length = 100;
  s.count_after_header = 12;
  return s;
}

// Each line holds the running number, the point number padded to 15 columns and the level in 6
// columns. Then come layout columns whose widths follow the heads of MakePointSection.
std::string PointLine(const RunParams& params, int running, const PunktTyp& p) {
  std::string line = PasStr(static_cast<long long>(running), 4) + " " + PadRight(p.P, 15) +
                     PasStr(static_cast<long long>(p.Niv), 6);
  const int t = params.network_type;
  const bool x_first = params.point_order == 1;
  switch (LayoutOf(t)) {
    case PointLayout::kGeographic:
      // In the geographic layout mX and my are listed under mB and mL.
      line += AngleListingText(p.Phi) + AngleListingText(p.Lam) + PasStr(p.Z, 10, 3) +
              PasStr(p.mX, 9, 3) + PasStr(p.my, 9, 3) + PasStr(p.mZ, 9, 3);
      break;
    case PointLayout::kCartesian:
      line += PasStr(p.X, 12, 3) + PasStr(p.Y, 12, 3) + PasStr(p.Z, 12, 3) + PasStr(p.mX, 8, 3) +
              PasStr(p.my, 8, 3) + PasStr(p.mZ, 8, 3);
      break;
    case PointLayout::kGrid: {
      // The grid columns and their deviations swap together, so the coordinate in the first column
      // always sits with its own deviation.
      const double first = x_first ? p.X : p.Y;
      const double second = x_first ? p.Y : p.X;
      const double m_first = x_first ? p.mX : p.my;
      const double m_second = x_first ? p.my : p.mX;
      line += PasStr(first, 12, 3) + PasStr(second, 12, 3) + PasStr(p.Z, 10, 3);
      if (HasUndulationColumn(t)) {
        // A point with UNDFLG 0 shows a bare 0 in place of its UND value.
        line += p.UNDFLG == 0 ? PasStr(0LL, 7) : PasStr(p.UND, 7, 3);
      }
      line += PasStr(m_first, 8, 3) + PasStr(m_second, 8, 3) + PasStr(p.mZ, 8, 3);
      break;
    }
  }
  return line;
}

// Replaces zero standard deviations by those of "$MA" and "$MN" and applies PM0.
void SetStandardDeviations(const RunParams& params, int code, PunktTyp& p) {
  // Both arrays use the my, mX, mZ order of m, so index k refers to the same coordinate in all
  // three.
  const double ma[3] = {params.fixed_my, params.fixed_mx, params.fixed_mz};
  const double mn[3] = {params.new_my, params.new_mx, params.new_mz};
  double* m[3] = {&p.my, &p.mX, &p.mZ};
  // In a free network every deviation is replaced by the new-point default, even a nonzero one
  // read from the record.
  if (params.free_network >= 1) {
    for (int k = 0; k < 3; ++k) *m[k] = mn[k];
  } else {
    const double* from[3];
    // FL takes the position defaults of connection points and the height default of new points, FH
    // the reverse, and any other code the new-point defaults. E.g. an FL point with my 0, mX 0.02,
    // mZ 0 gets fixed_my, keeps 0.02 and gets new_mz.
    switch (code) {
      case kRecFP: from[0] = &ma[0]; from[1] = &ma[1]; from[2] = &ma[2]; break;
      case kRecFL: from[0] = &ma[0]; from[1] = &ma[1]; from[2] = &mn[2]; break;
      case kRecFH: from[0] = &mn[0]; from[1] = &mn[1]; from[2] = &ma[2]; break;
      default: from[0] = &mn[0]; from[1] = &mn[1]; from[2] = &mn[2]; break;
    }
    for (int k = 0; k < 3; ++k) {
      if (*m[k] == 0.0) *m[k] = *from[k];
    }
  }
  // PM0 scales every deviation, defaulted or read, after the defaults are set: 0.01 with pm0 2
  // becomes 0.02.
  for (int k = 0; k < 3; ++k) *m[k] *= params.pm0;
}

FestPunktTyp KindOf(int code) {
  switch (code) {
    case kRecFP: return F_P;
    case kRecFL: return F_L;
    case kRecFH: return F_H;
    default: return N_P;
  }
}

// Each listed close pair gets its own entry in the point section. Pairs beyond the listed ones are
// summed up in one further line when FurtherClosePairsLine returns text.
void ListMinimumDistances(RunContext& ctx) {
  const auto& pts = ctx.points.Points();
  const ClosePairs close = ClosePointPairs(pts, ctx.params.min_point_distance);
  for (const ClosePair& c : close.listed) {
    ctx.listing.BeginEntry(ctx.point_section);
    ctx.listing.LineWithoutMargin("Warnung: Distanz " + PadRight(pts[c.first].P, 14) + " - " +
                                  PadRight(pts[c.second].P, 14) + " = " + PasStr(c.distance, 8, 3) + " m");
  }
  if (const std::string rest = FurtherClosePairsLine(close); !rest.empty()) {
    ctx.listing.BeginEntry(ctx.point_section);
    ctx.listing.LineWithoutMargin(rest);
  }
}

// Numbers ending in K or A are exempt from the deficiency messages of CheckPointDetermination.
bool EndsWithKOrA(const std::string& number) {
  return !number.empty() && (number.back() == 'K' || number.back() == 'A');
}

// Appends the points of an exchange file and counts them as connection or new points. Returns
// false only when the file cannot be opened, which is already reported. Height levels are matched
// by position in the table, not by number.
bool LoadPointFile(RunContext& ctx, const char* name, bool connection_points) {
  TextReader in;
  if (!ctx.OpenTextForReading(in, name)) return false;
  std::string line;
  while (in.ReadLine(line)) {
    // Blank lines are skipped and neither counted nor reported.
    if (Trim(line).empty()) continue;
    PunktTyp p;
    if (!ParsePointFileLine(line, p)) {
      ctx.Error("FEHLER: Punktdatei " + std::string(name) + " nicht lesbar in Zeile " +
                std::to_string(in.LineNumber()));
      // An unreadable line fails the run, but the remaining lines are still read.
      continue;
    }
    if (connection_points) ++ctx.points.fixed_count;
    else ++ctx.points.new_count;
    const std::size_t i = ctx.points.Add(std::move(p));
    if (i < ctx.previous_levels.size()) ctx.points.Levels(i) = ctx.previous_levels[i];
  }
  return true;
}

}  // namespace

// Refuses late, empty, overlong and repeated numbers. The counts are raised before the field
// check, so a point with unreadable fields is still counted and added, without completion or
// default deviations.
void ReadPointRecord(RunContext& ctx, int code, FieldReader& f) {
  auto& params = ctx.params;
  const std::string number(Trim(f.Columns(5, static_cast<int>(kPointNumberLength))));
  if (ctx.reader.points_listed) {
    // The table was sorted, listed and checked for close points; the counts of the solver files
    // follow it. A point arriving now (from an observation include file, or after the first
    // observation) would miss all of that, so it is refused and the run fails.
    ctx.Error("FEHLER: Punkt " + number + " in " + ctx.stream.CurrentFile().filename().string() +
              " nach der Punktliste, Punkt wurde überlesen!");
    return;
  }
  if (number.empty()) {
    ctx.Error("FEHLER:Kann Punktnummer nicht lesen bei " + number);
    return;
  }
  if (!f.AtEndOfToken()) {
    // A number longer than 14 characters would run into the first field.
    ctx.Error("FEHLER:Kann Punktnummer nicht lesen bei " + number + std::string(f.Token()));
    return;
  }
  // A repeated number is only listed: the first record's values stay and the run does not fail.
  if (ctx.points.Find(number) >= 0) {
    ctx.listing.Line(number + " mehrfach vorhanden!");
    return;
  }
  const bool free_network = params.free_network >= 1;
  // In a free network every point counts as new, whatever its record code.
  const bool connection = !free_network && code != kRecNP;
  ctx.progress.Status("Punkte lesen");
  // Taken before the add below, so it is true only for the first point stored; the meridian and
  // the transformation file depend on it.
  const bool first_point = ctx.points.Empty();
  PunktTyp p;
  p.P = number;
  const bool ok = ReadPointFields(params, f, p);
  if (connection) ++ctx.points.fixed_count;
  else ++ctx.points.new_count;
  p.Festpunkt = connection;
  p.FestpunktArt = connection ? KindOf(code) : N_P;
  if (!ok) {
    const PointLayout layout = LayoutOf(params.network_type);
    ctx.Error((layout == PointLayout::kGrid ? "FEHLER:Kann Punktwerte nich lesen bei "
                                       : "FEHLER:Kann Punktwerte nicht lesen bei ") + number);
    ctx.points.Add(std::move(p));
    return;
  }
  if (params.geoid_type == 0) p.UND = 0.0;
  // A copy of code, because CompleteReadPoint may turn NP into FP and the deviations must then
  // follow the new kind.
  int kind = code;
  CompleteReadPoint(ctx, kind, p, first_point);
  SetStandardDeviations(params, kind, p);
  // The level of the last point read is the one ReadHeightLevelRecord checks later level records
  // against.
  ctx.current_height_level = p.Niv;
  ctx.points.Add(std::move(p));
}

// Stores the height of a known point at one level. A record for an unknown number is ignored
// without a message.
void ReadHeightLevelRecord(RunContext& ctx, FieldReader& f) {
  const std::string number(Trim(f.Columns(5, static_cast<int>(kPointNumberLength))));
  int level = 0;
  double height = 0;
  f.Int(level);
  f.Real(height);
  const long i = ctx.points.Find(number);
  if (i < 0) return;
  HeightLevels& h = ctx.points.Levels(static_cast<std::size_t>(i));
  // Once a point has levels, a further record is refused when the point's own level differs from
  // the level of the last point record read.
  if (h.count > 0 && ctx.points[static_cast<std::size_t>(i)].Niv != ctx.current_height_level) {
    ctx.listing.Line("Warnung: Abweichendes Bezugsniveau " +
                     PasStr(static_cast<long long>(ctx.current_height_level), 5) + " bei " + number);
    return;
  }
  // A level already stored gets its height overwritten, and count does not grow.
  for (int k = 0; k < h.count; ++k) {
    if (h.level[static_cast<std::size_t>(k)] == level) {
      h.height[static_cast<std::size_t>(k)] = height;
      return;
    }
  }
  if (h.count >= HeightLevels::kMaxEntries) {
    // A record holds twenty levels; a further one is reported and not stored.
    ctx.listing.Line("Warnung: Mehr als 20 Bezugsniveaus bei " + number + ", Niveau " +
                     std::to_string(level) + " nicht gespeichert");
    return;
  }
  h.level[static_cast<std::size_t>(h.count)] = level;
  h.height[static_cast<std::size_t>(h.count)] = height;
  ++h.count;
}

// Loads each file of the previous pass once: INPKTE.A only when no record gave a new point,
// IFPKTE.A always, followed by the rederivation of the whole table. The flags are set before
// loading, so a missing file is not tried again.
void LoadPreviousPassPoints(RunContext& ctx, int) {
  auto& r = ctx.reader;
  if (!r.new_points_loaded) {
    r.new_points_loaded = true;
    if (ctx.points.new_count == 0) LoadPointFile(ctx, "INPKTE.A", false);
  }
  if (!r.fixed_points_loaded) {
    r.fixed_points_loaded = true;
    LoadPointFile(ctx, "IFPKTE.A", true);
    CompleteLoadedPoints(ctx);
  }
}

// Sorts the table, then lists every point. NEUPUNKTE and ANSCHLUSSPUNKTE each appear once, before
// the first point of their kind in sorted order.
void FinishPointTable(RunContext& ctx) {
  ctx.points.Sort();
  ctx.point_section = MakePointSection(ctx.params);
  auto& l = ctx.listing;
  const auto& pts = ctx.points.Points();
  bool new_heading = false;
  bool fixed_heading = false;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    l.BeginEntry(ctx.point_section);
    // A blank line follows every fifth point, i.e. before points 6, 11, 16 and so on.
    if (i > 0 && i % 5 == 0) l.Line();
    if (!pts[i].Festpunkt && !new_heading) {
      l.Line("NEUPUNKTE");
      new_heading = true;
    }
    if (pts[i].Festpunkt && !fixed_heading) {
      l.Line("ANSCHLUSSPUNKTE");
      fixed_heading = true;
    }
    l.Line(PointLine(ctx.params, static_cast<int>(i + 1), pts[i]));
  }
  if (ChecksMinimumDistance(ctx.params.network_type)) ListMinimumDistances(ctx);
}

void CheckPointDetermination(RunContext& ctx) {
  const int t = ctx.params.network_type;
  auto& l = ctx.listing;
  const bool position_type = t == kNetGrid || t == kNetMixedGrid || t == kNetGeographic ||
                             t == kNetMixedGeographic || t == kNetMixedEllipsoidal;
  bool heading = false;
  bool form_feed = false;
  for (const auto& p : ctx.points.Points()) {
    const std::uint8_t b = p.Best;
    // New points of position networks with BL below 4 are flagged when, among the checked bits,
    // only RZ or only ST is set.
    if (position_type && !p.Festpunkt && p.BL < 4) {
      const char* kind = nullptr;
      if ((b & kBestRZ) && !(b & (kBestRS | kBestAZ | kBestST | kBestRV | kBestGP))) {
        kind = "%-16s bestimmt durch %3d Richtung(en)";
      } else if ((b & kBestST) && !(b & (kBestRS | kBestRZ | kBestAZ | kBestRV | kBestGP))) {
        kind = "%-16s bestimmt durch %3d Strecke(n)  ";
      }
      if (kind) {
        if (!heading) {
          l.Line("Folgende Punkte sind möglicherweise unterbestimmt:");
          heading = true;
        }
        l.Line(Format(kind, {p.P, p.BL}));
      }
    }
    if ((t == kNetCartesian || t == kNetCartesianTrf) && p.BL == 2) {
      l.Line("Warnung: Unkontrollierter Punkt : " + p.P);
    }
    // The network type decides whether BL below 2, BH below 1 or either one makes a point
    // deficient.
    if ((p.BL < 2 || p.BH < 1) && !EndsWithKOrA(p.P)) {
      bool deficient = false;
      if (t == kNetHeight) deficient = p.BH < 1;
      else if (t == kNetGrid || t == kNetGeographic || t == kNetCartesian || t == kNetCartesianTrf)
        deficient = p.BL < 2;
      else if (t == kNetMixedGrid || t == kNetMixedGeographic || t == kNetMixedEllipsoidal)
        deficient = p.BL < 2 || p.BH < 1;
      if (!deficient) continue;
      // One form feed starts the list of deficient points; it is not counted as a listing line.
      if (!form_feed) {
        l.LineUncounted("\f");
        form_feed = true;
      }
      if (t != kNetHeight) {
        if (p.BL == 0) {
          // A new point without observations fails the run; a connection point has its given
          // coordinates and is only reported.
          if (p.Festpunkt) l.Line("Fehler: Keine Lagebeobachtungen    : " + p.P);
          else ctx.Error("Fehler: Keine Lagebeobachtungen    : " + p.P);
        } else if (p.BL == 1 && p.FestpunktArt != F_P && p.FestpunktArt != F_L) {
          l.Line("Warnung: Zu wenig Lagebeobachtungen : " + p.P);
        }
      }
      // Grid and geographic networks have no heights, so they never warn about height
      // observations.
      if (t != kNetGrid && t != kNetGeographic && p.BH == 0) {
        l.Line("Warnung: Keine Höhenbeobachtung     : " + p.P);
      }
    }
  }
}

// NPUNKTE.A and FPUNKTE.A are written on the listing pass; INPKTE.A and IFPKTE.A are written
// otherwise and are the files LoadPreviousPassPoints reads.
void WritePointFiles(RunContext& ctx) {
  // New points and connection points by their kind, each in table order.
  std::vector<PunktTyp> new_points, fixed_points;
  for (const PunktTyp& p : ctx.points.Points()) (p.FestpunktArt == N_P ? new_points : fixed_points).push_back(p);
  const char* new_name = ctx.listing_pass ? "NPUNKTE.A" : "INPKTE.A";
  const char* fixed_name = ctx.listing_pass ? "FPUNKTE.A" : "IFPKTE.A";
  // A failed write is reported with errno through ReportOpenFailure, which fails the run.
  if (!WritePointFile(ctx.Resolve(new_name), new_points, 0, new_points.size())) ctx.ReportOpenFailure(new_name, errno);
  if (!WritePointFile(ctx.Resolve(fixed_name), fixed_points, 0, fixed_points.size())) {
    ctx.ReportOpenFailure(fixed_name, errno);
  }
}

}  // namespace lota::ein
