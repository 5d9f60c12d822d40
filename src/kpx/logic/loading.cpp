// Reading the control file into the figure list, and the result tables.
#include "kpx/loading.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "geodesy/ellipsoid.h"
#include "geodesy/geocentric.h"
#include "geodesy/transverse_mercator.h"
#include "records/control_record.h"
#include "records/gps_records.h"
#include "records/observation_records.h"
#include "records/parameter_records.h"
#include "records/point_layout.h"
#include "records/run_params.h"
#include "tables/result_tables.h"
#include "text/encoding.h"
#include "text/file_names.h"

namespace lota::kpx {
namespace fs = std::filesystem;
namespace {

// The kind of observation given to Observe. It decides the colour and attributes of a new edge, or
// how an existing edge between the same two points is changed.
enum class Observation { kDirection, kBearing, kDistance, kHeight, kGps };

// Point records (FP, NP, FL, FH) start a point section. PointSection reads that section as one
// block instead of going through Record.
bool IsPointKey(int code) { return code == kRecFP || code == kRecNP || code == kRecFL || code == kRecFH; }

// Only these network types have their SH blocks read into GPS edges. For any other type the SH
// record is skipped, its SV lines reach Record one by one, and the default case drops them.
bool ReadsSessions(int network_type) {
  switch (network_type) {
    case kNetMixedGrid:
    case kNetCartesian:
    case kNetCartesianTrf:
    case kNetMixedGeographic:
    case kNetMixedEllipsoidal: return true;
    default: return false;
  }
}

// Reads one control stream into the figure list of a LoadResult. Point records become points with
// number texts, observation records become edges, and parameter records set the frame used to turn
// point coordinates into grid positions. Messages for unreadable points or failed includes are
// appended to the result's messages.
class Loader {
 public:
  Loader(const fs::path& path, const KpxSettings& s, LoadResult& r)
      : dir_(path.parent_path()), s_(s), r_(r), list_(r.list) {
    // The central meridian starts at 9 until a parsed record sets another one.
    params_.central_meridian = 9;
  }

  // Moves key by key through the stream. A point key hands control to PointSection, which reads
  // ahead itself. Every other key goes to Record, after which NextKey moves on.
  void Run(ControlStream& cs) {
    bool have = cs.NextKey();
    int last = kRecUnknown;
    while (have) {
      int code = cs.Code();
      // A line without a known key continues the record before it.
      if (code == kRecUnknown) code = last;
      else last = code;
      // An end record stops reading, but Finish still runs, so the frame and number list cover
      // everything read up to that point.
      if (code == kRecEnd) break;
      if (IsPointKey(code)) {
        if (!PointSection(cs)) break;
        // PointSection leaves the stream on the key that ended the section, so NextKey must not be
        // called again here; pending_ false means the file has ended.
        have = pending_;
        // The ending key becomes last, so unkeyed lines that follow count as its continuation.
        last = cs.Code();
        continue;
      }
      // Record only returns false after a failed include, and that ends all reading.
      if (!Record(cs, code)) break;
      have = cs.NextKey();
    }
    // Finish runs on every way out of the loop, including a stop after a failed include.
    Finish();
  }

 private:
  // One record outside the point sections; false when reading must stop.
  bool Record(ControlStream& cs, int code) {
    FieldReader f = cs.Fields();
    switch (code) {
      case kRecNT: ParseNetworkType(f, params_); break;
      case kRecPF:
      case kRecXO:
      case kRecYO: ParseSimpleParameter(code, f, params_); break;
      case kRecEL: f.Int(params_.ellipsoid_code); break;
      case kRecKS: ParseProjection(f, params_); break;
      case kRecAU: {
        ParseTitle(f, params_);
        // The title also serves as the first legend line.
        list_.Legend.Bez1 = params_.title;
        break;
      }
      case kRecRS: {
        StationRecord rec;
        ParseStationRecord(f, rec);
        // RS sets the current station for the RZ and AZ records that follow. An unknown number
        // gives 0, and Observe ignores observations from station 0.
        station_ = IndexOf(rec.station);
        break;
      }
      case kRecRZ:
      case kRecAZ: {
        DirectionRecord rec;
        ParseDirectionRecord(f, code == kRecAZ, rec);
        // Directions and bearings run from the current station to the target; only AZ records are
        // drawn as bearings.
        Observe(station_, IndexOf(rec.target), code == kRecAZ ? Observation::kBearing : Observation::kDirection);
        break;
      }
      case kRecST: {
        DistanceRecord rec;
        ParseDistanceRecord(f, rec);
        // A distance record names its own station and also becomes the current station for later
        // records.
        station_ = IndexOf(rec.station);
        Observe(station_, IndexOf(rec.target), Observation::kDistance);
        break;
      }
      case kRecDH:
      case kRecZD: {
        HeightRecord rec;
        ParseHeightRecord(f, code == kRecZD, rec);
        // The first point of a height record is the station, so kDH1 or kDH2 later shows which end
        // observed it.
        station_ = IndexOf(rec.point1);
        Observe(station_, IndexOf(rec.point2), Observation::kHeight);
        break;
      }
      case kRecSH:
        // Session vectors only count for networks with GPS data; see ReadsSessions.
        if (ReadsSessions(params_.network_type)) Session(cs, f);
        break;
      case kRecSF:
      case kRecRF:
      case kRecHF:
      case kRecGF:
      // Each include key opens the named file inside the stream. Failing to open it stops all
      // reading.
      case kRecKF: return Include(cs, "nicht öffenen!");
      default: break;  // everything else is not needed for the picture
    }
    return true;
  }

  // Reads point records until another key ends the section (or the file ends); afterwards the key
  // that ended it is the current one (pending_ true) or the file has ended. False when reading
  // must stop.
  bool PointSection(ControlStream& cs) {
    // Loops over keys without going back to Run, so coordinate offsets and includes placed between
    // points take effect for the points after them.
    for (;;) {
      const int code = cs.Code();
      if (IsPointKey(code)) {
        Point(cs, code);
      } else if (code == kRecXO || code == kRecYO) {
        FieldReader f = cs.Fields();
        ParseSimpleParameter(code, f, params_);
      } else if (code == kRecKF) {
        if (!Include(cs, "nicht öffnen!")) return false;
      } else if (code != kRecComment && code != kRecNI && code != kRecUnknown && code != kRecKS) {
        pending_ = true;
        return true;
      }
      // The end of the file also ends the section; pending_ false tells Run not to look at the
      // current key.
      if (!cs.NextKey()) {
        pending_ = false;
        return true;
      }
    }
  }

  void Point(ControlStream& cs, int code) {
    FieldReader f = cs.Fields();
    // The number is taken from column 5 with at most kMaxNumberLength characters. An empty number
    // skips the record without a message.
    const std::string number(Trim(f.Columns(5, static_cast<int>(kMaxNumberLength))));
    if (number.empty()) return;
    if (!f.AtEndOfToken()) {
      // A number longer than 14 characters would run into the fields.
      r_.messages.push_back("Lesefehler bei Punkt " + number + std::string(f.Token()));
      return;
    }
    // A number already in the list keeps its first point; the later record is skipped without a
    // message.
    if (list_.FindPunkt(number)) return;
    ::lota::PunktTyp rec;
    rec.P = number;
    double easting = 0, northing = 0;
    // A record whose fields can't be read, or whose position isn't finite, is reported and leaves
    // no point.
    if (!ReadPointFields(params_, f, rec) || !WorldPosition(rec, easting, northing)) {
      r_.messages.push_back("Lesefehler bei Punkt " + number);
      return;
    }
    Punkt p;
    // NextIndex supplies the positive index that texts and edges refer to.
    p.PNr = list_.NextIndex();
    p.XWPu = easting;
    p.YWPu = northing;
    p.PktTyp = rec.Niv > 0 ? PunktTyp::Krei : PunktTyp::Pkt;
    // Every other point key, which here can only be NP, gets the new-point colour and attributes.
    switch (code) {
      case kRecFP: p.Farbe = s_.FPCol; p.PktAttr = PunktAttr::Fu; p.PktArt = PunktArt::FP; break;
      case kRecFL: p.Farbe = s_.FLCol; p.PktAttr = PunktAttr::Fu; p.PktArt = PunktArt::FL; break;
      case kRecFH: p.Farbe = s_.FHCol; p.PktAttr = PunktAttr::Fu; p.PktArt = PunktArt::FH; break;
      default: p.Farbe = s_.NPCol; p.PktAttr = PunktAttr::Em; p.PktArt = PunktArt::NP; break;
    }
    list_.AddPunkt(p);
    // Each point gets one text with the same index. Its offsets from the point come from the
    // settings, so the number is drawn next to its point.
    PktText t;
    t.TNr = p.PNr;
    t.Aus = number;
    t.Col = p.Farbe;
    t.XBiO = s_.PXOff;
    t.YBiO = s_.PYOff;
    list_.AddPktText(t);
    // Numbers are gathered in reading order and sorted in Finish.
    r_.numbers.push_back(number);
  }

  // The grid position of a point record; false when there is none that is finite.
  bool WorldPosition(const ::lota::PunktTyp& rec, double& easting, double& northing) const {
    const int t = params_.network_type;
    // Any projection code other than 1 is treated as 0.
    const auto projection = static_cast<Projection>(params_.projection == 1 ? 1 : 0);
    if (!IsValidNetworkType(t)) return false;
    switch (LayoutOf(t)) {
      case PointLayout::kGrid:
        // Grid layout: Y becomes easting and X northing, each shifted by its offset. For example,
        // Y 3500 with a y_offset of 4000000 gives an easting of 4003500.
        easting = rec.Y + params_.y_offset;
        northing = rec.X + params_.x_offset;
        break;
      case PointLayout::kCartesian: {
        // With X and Y both zero the point lies on the polar axis, where the longitude is
        // undefined, so such points are rejected.
        if (!std::isfinite(rec.X) || !std::isfinite(rec.Y) || !std::isfinite(rec.Z) ||
            (rec.X == 0 && rec.Y == 0)) {
          return false;
        }
        const EllipsoidalPosition g = CartesianToGeographic(rec.X, rec.Y, rec.Z, Reference());
        // Cartesian points are turned into latitude and longitude on the reference ellipsoid,
        // checked against the central meridian, and then projected like geographic points.
        if (!GeographicCoordinatesInRange(params_.central_meridian, g.latitude, g.longitude)) return false;
        const GridPoint q = GeographicToGrid(projection, params_.central_meridian, g.latitude, g.longitude, Reference());
        easting = q.easting;
        northing = q.northing;
        break;
      }
      case PointLayout::kGeographic: {
        // Projected once, so that the plot is true to scale like the other network types.
        if (!GeographicCoordinatesInRange(params_.central_meridian, rec.Phi, rec.Lam)) return false;
        const GridPoint q = GeographicToGrid(projection, params_.central_meridian, rec.Phi, rec.Lam, Reference());
        easting = q.easting;
        northing = q.northing;
        break;
      }
    }
    // Grid values are not checked earlier, so this final test also rejects non-finite input from
    // the grid layout.
    return std::isfinite(easting) && std::isfinite(northing);
  }

  // The ellipsoid is chosen from the code read in the EL record, or from the code's initial value
  // if there is no EL record.
  Ellipsoid Reference() const { return EllipsoidRecord(params_.ellipsoid_code, 50.0); }

  // Reads up to h.Count() SV records after the header. Keys of other kinds in between are passed
  // over here and never reach Run. The end of the file stops the loop early.
  void Session(ControlStream& cs, FieldReader& f) {
    SessionHeader h;
    if (!ParseSessionHeader(f, h)) return;
    int seen = 0;
    while (seen < h.Count() && cs.NextKey()) {
      if (cs.Code() != kRecSV) continue;
      // Each SV record counts toward the total, even one that has an empty point number and adds
      // no edge.
      ++seen;
      FieldReader vf = cs.Fields();
      SessionVector v;
      ParseSessionVector(vf, v);
      if (!v.point1.empty() && !v.point2.empty()) {
        Observe(IndexOf(v.point1), IndexOf(v.point2), Observation::kGps);
      }
    }
  }

  bool Include(ControlStream& cs, const char* failure) {
    // The name is the rest of the record, trimmed, and is resolved against the directory of the
    // main file.
    const std::string name(Trim(cs.Fields().Rest()));
    const fs::path path = ResolveName(dir_, NormaliseStoredPath(name));
    if (name.empty() || cs.OpenInclude(path) != ControlStream::IncludeResult::kOk) {
      r_.messages.push_back("Kann Datei " + name + " " + failure);
      return false;
    }
    return true;
  }

  // Returns the point's PNr, or 0 when the number is unknown. AddPunkt never accepts 0, so 0 can't
  // match a real point.
  int IndexOf(const std::string& number) const {
    const auto p = list_.FindPunkt(number);
    return p ? list_.Points()[*p].PNr : 0;
  }

  // Edges are found from either end, because PairKey ignores order. A repeated observation changes
  // the existing edge instead of adding a second one.
  void Observe(int s, int t, Observation kind) {
    // Observations from or to an unknown point, or from a point to itself, are dropped.
    if (s <= 0 || t <= 0 || s == t) return;
    if (const auto e = list_.FindKante(s, t)) {
      Kante& k = list_.EdgeAt(*e);
      // The edge is reversed when it was stored from the target to the station.
      const bool reversed = k.ANr == t;
      auto turn = [&k] { std::swap(k.ANr, k.ENr); };
      switch (kind) {
        case Observation::kDirection:
        case Observation::kBearing:
          // A GPS edge (Null) or a distance or height edge (AST) that gets a direction becomes an
          // arrow from this station. For example, RZ A→B creates AR1 A→B; a later RZ B→A finds it
          // reversed and sets AR2.
          if (k.LAttr == LinieAttr::Null || k.LAttr == LinieAttr::AST) {
            if (reversed) turn();
            k.LAttr = LinieAttr::AR1;
          } else if (k.LAttr == LinieAttr::AR1 && reversed) {
            k.LAttr = LinieAttr::AR2;
          }
          break;
        case Observation::kDistance: k.KAttr |= kST; break;
        case Observation::kHeight:
          // A plain AST edge is first turned to start at this station. An arrow edge keeps its
          // direction, so a height observed from its far end sets kDH2.
          if (k.LAttr == LinieAttr::AST && reversed) turn();
          k.KAttr |= k.ANr == s ? kDH1 : kDH2;
          break;
        case Observation::kGps: k.KAttr |= kGPS; break;
      }
      return;
    }
    // The first observation between two points creates the edge from station s to target t.
    Kante k;
    k.ANr = s;
    k.ENr = t;
    switch (kind) {
      case Observation::kDirection: k.Farbe = s_.RICol; k.LAttr = LinieAttr::AR1; break;
      case Observation::kBearing: k.Farbe = s_.AZCol; k.LAttr = LinieAttr::AR1; break;
      case Observation::kDistance: k.Farbe = s_.RICol; k.KAttr = kST; k.LAttr = LinieAttr::AST; break;
      case Observation::kHeight: k.Farbe = s_.RICol; k.KAttr = kDH1; k.LAttr = LinieAttr::AST; break;
      case Observation::kGps: k.Farbe = s_.GPSCol; k.KAttr = kGPS; k.LAttr = LinieAttr::Null; break;
    }
    list_.AddKante(k);
  }

  void Finish() {
    // The run parameters are copied into the frame once reading has finished.
    NetworkFrame& nf = list_.frame;
    nf.Netztyp = params_.network_type;
    nf.Koordinatenfolge = params_.point_order;
    nf.XZuschlag = params_.x_offset;
    nf.YZuschlag = params_.y_offset;
    nf.ellipsoid = params_.ellipsoid_code;
    nf.meridian = params_.central_meridian;
    nf.projection = params_.projection;
    // The frame is also found when the last point section runs into the end of the file.
    if (list_.FindWorldMinMax()) list_.Alles();
    // Sorted case-insensitively by SortNumbers.
    SortNumbers(r_.numbers);
  }

  fs::path dir_;
  const KpxSettings& s_;
  LoadResult& r_;
  Liste& list_;
  RunParams params_;
  int station_ = 0;
  bool pending_ = false;
};

// Collects point-number pairs from the rows of one result table for which flagged is true. A
// missing table file is not an error. A table that can't be read adds its error message and gives
// no pairs.
template <typename Row, typename Flag, typename Names>
void FlaggedPairs(const fs::path& dir, tables::TableId id, Flag flagged, Names names, NumberPairs& out,
                  std::vector<std::string>& messages) {
  if (!fs::exists(tables::TableFilePath(dir, id))) return;
  std::vector<Row> rows;
  std::string error;
  if (!tables::ReadRows(dir, rows, error)) {
    messages.push_back(error);
    return;
  }
  for (const Row& row : rows) {
    if (flagged(row)) out.push_back(names(row));
  }
}

}  // namespace

void SortNumbers(std::vector<std::string>& numbers) {
  // stable_sort keeps numbers that differ only in case in reading order.
  std::stable_sort(numbers.begin(), numbers.end(), [](const std::string& a, const std::string& b) {
    return QString::compare(QString::fromStdString(a), QString::fromStdString(b), Qt::CaseInsensitive) < 0;
  });
}

// The picture size is set before loading so that Alles in Finish can fit the network to it. ok is
// false only when the main file can't be opened.
LoadResult LoadControlFile(const fs::path& path, const KpxSettings& settings, int width, int height) {
  LoadResult r;
  r.list.Weite = width;
  r.list.Hoehe = height;
  ControlStream cs;
  if (fs::is_directory(path) || !cs.OpenMain(path)) {
    r.messages.push_back("Kann Datei " + path.string() + " nicht öffnen!");
    return r;
  }
  r.ok = true;
  Loader loader(path, settings, r);
  loader.Run(cs);
  cs.Close();
  return r;
}

// Gathers the flagged pairs from all six tables into one list; each table is read independently of
// the others.
NumberPairs ReadGrossErrorPairs(const fs::path& dir, std::vector<std::string>& messages) {
  using namespace tables;
  NumberPairs out;
  auto pair = [](const std::string& a, const std::string& b) { return std::pair<std::string, std::string>(a, b); };
  FlaggedPairs<DistanceRow>(dir, TableId::kDistances, [](const DistanceRow& r) { return r.FF; },
                            [&](const DistanceRow& r) { return pair(r.P1, r.P2); }, out, messages);
  FlaggedPairs<DirectionRow>(dir, TableId::kDirections, [](const DirectionRow& r) { return r.FF; },
                             [&](const DirectionRow& r) { return pair(r.PS, r.PZ); }, out, messages);
  FlaggedPairs<HeightDifferenceRow>(dir, TableId::kHeightDifferences, [](const HeightDifferenceRow& r) { return r.FF; },
                                    [&](const HeightDifferenceRow& r) { return pair(r.P1, r.P2); }, out, messages);
  FlaggedPairs<GpsVectorRow>(dir, TableId::kGpsVectors, [](const GpsVectorRow& r) { return r.FF; },
                             [&](const GpsVectorRow& r) { return pair(r.P1, r.P2); }, out, messages);
  FlaggedPairs<DistanceCheckRow>(dir, TableId::kDistanceChecks, [](const DistanceCheckRow& r) { return r.GF; },
                                 [&](const DistanceCheckRow& r) { return pair(r.P1, r.P2); }, out, messages);
  FlaggedPairs<MeasuringLineRow>(dir, TableId::kMeasuringLines, [](const MeasuringLineRow& r) { return r.GF; },
                                 [&](const MeasuringLineRow& r) { return pair(r.PA, r.PE); }, out, messages);
  return out;
}

// Colours the edge between each pair whose two numbers are both in the list. Pairs without a point
// or an edge are skipped. The count of coloured edges is returned, and an edge named twice counts
// twice.
int ColourGrossErrors(Liste& list, const NumberPairs& pairs, Colour colour) {
  int coloured = 0;
  for (const auto& [a, b] : pairs) {
    const auto pa = list.FindPunkt(a);
    const auto pb = list.FindPunkt(b);
    if (!pa || !pb) continue;
    if (const auto e = list.FindKante(list.Points()[*pa].PNr, list.Points()[*pb].PNr)) {
      list.EdgeAt(*e).Farbe = colour;
      ++coloured;
    }
  }
  return coloured;
}

int ApplyGrossErrors(Liste& list, const fs::path& dir, Colour colour, std::vector<std::string>& messages) {
  return ColourGrossErrors(list, ReadGrossErrorPairs(dir, messages), colour);
}

// A missing point table leaves out empty and counts as success. Rows are keyed by point number,
// and emplace keeps the first row when a number repeats.
bool LoadPointResults(const fs::path& dir, PointResults& out, std::string& message) {
  out.clear();
  if (!fs::exists(tables::TableFilePath(dir, tables::TableId::kPoints))) return true;
  std::vector<tables::PointRow> rows;
  if (!tables::ReadRows(dir, rows, message)) return false;
  out.reserve(rows.size());
  for (tables::PointRow& r : rows) out.emplace(r.PKT, std::move(r));
  return true;
}

}  // namespace lota::kpx
