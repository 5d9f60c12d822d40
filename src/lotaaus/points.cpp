#include "lotaaus/points.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

#include "geodesy/ellipsoid.h"
#include "text/encoding.h"
#include "text/text_file.h"
#include "geodesy/transverse_mercator.h"

namespace lota::aus {
namespace {

bool LoadPointFile(Context& ctx, const char* name, bool connection_points) {
  TextReader in;
  if (!in.Open(ctx.Resolve(name))) {
    ctx.ReportOpenFailure(name, errno);
    ctx.stop = true;  // without its points the run cannot go on
    return false;
  }
  std::string line;
  while (in.ReadLine(line)) {
    if (Trim(line).empty()) continue;
    PunktTyp p;
    if (!ParsePointFileLine(line, p)) {
      ctx.Fatal("FEHLER: Punktdatei " + std::string(name) + " nicht lesbar in Zeile " + std::to_string(in.LineNumber()));
      return false;
    }
    if (connection_points) ++ctx.points.fixed_count;
    else ++ctx.points.new_count;
    ctx.points.Add(std::move(p));
  }
  return true;
}

// Adds the coordinate increments of one point's unknowns `u` (per_point of them) to the point.
void AddIncrement(const Context& ctx, int per_point, const UnknownLine* u, PunktTyp& p) {
  switch (ctx.params.network_type) {
    case kNetHeight:
      p.dz = u[0].increment;
      p.Z += p.dz;
      break;
    case kNetGeographic:
    case kNetMixedGeographic: {
      // The unknowns are metric changes along the meridian and the parallel.
      const Ellipsoid e = EllipsoidRecord(ctx.params.ellipsoid_code, p.Phi);
      p.dx = u[0].increment;
      p.dy = u[1].increment;
      p.Phi += p.dx / e.M * kRhoDeg;
      p.Lam += p.dy / (e.N * std::cos(p.Phi / kRhoDeg)) * kRhoDeg;
      if (per_point == 3) {
        p.dz = u[2].increment;
        p.Z += p.dz;
      }
      break;
    }
    default:
      p.dx = u[0].increment;
      p.dy = u[1].increment;
      p.X += p.dx;
      p.Y += p.dy;
      if (per_point == 3) {
        p.dz = u[2].increment;
        p.Z += p.dz;
      }
      break;
  }
}

// The number of points that have their unknowns in `unknowns`.
std::size_t PointsWithUnknowns(const Context& ctx, const std::vector<UnknownLine>& unknowns) {
  const int per_point = ctx.results.kenndat.CoordinatesPerPoint();
  return std::min(ctx.points.Size(), unknowns.size() / static_cast<std::size_t>(per_point));
}

// Adds the coordinate increments of the unknowns (point by point in table order) to the points.
void AddIncrements(Context& ctx, const std::vector<UnknownLine>& unknowns) {
  const int per_point = ctx.results.kenndat.CoordinatesPerPoint();
  const std::size_t n = PointsWithUnknowns(ctx, unknowns);
  for (std::size_t i = 0; i < n; ++i) {
    AddIncrement(ctx, per_point, &unknowns[i * static_cast<std::size_t>(per_point)], ctx.points[i]);
  }
}

}  // namespace

void LoadPointLists(Context& ctx) {
  ctx.points_loaded = true;
  if (ctx.results.loaded) ctx.points.Reserve(static_cast<std::size_t>(std::max(0LL, ctx.results.kenndat.Points())));
  const bool first = ctx.iteration.first_run || !ctx.iteration.file_read;
  if (LoadPointFile(ctx, first ? "NPUNKTE.A" : "INPKTE.A", false)) {
    LoadPointFile(ctx, first ? "FPUNKTE.A" : "IFPKTE.A", true);
  }
  if (first) {
    // The points of the first pass are the ones just read: their coordinates are kept for the
    // changes the point section shows.
    auto& f = ctx.first_pass;
    f.read = true;
    f.found.assign(ctx.points.Size(), true);
    f.coordinates.clear();
    f.coordinates.reserve(ctx.points.Size());
    for (const PunktTyp& p : ctx.points.Points()) f.coordinates.push_back({p.X, p.Y, p.Z});
  }
}

const std::vector<HeightLevels>& PreviousLevels(Context& ctx) {
  // The further height levels of the points (record = point); a network without any has none.
  // Read once, by the first list that shows them.
  if (ctx.points_loaded && !ctx.previous_levels_read) {
    ReadHeightLevelFile(ctx.Resolve("PKTNIV.DAT"), ctx.previous_levels);
    ctx.previous_levels_read = true;
  }
  return ctx.previous_levels;
}

const FirstPassPoints& FirstPassCoordinates(Context& ctx) {
  auto& f = ctx.first_pass;
  if (f.read) return f;
  f.read = true;
  // A later pass started from the lists of the pass before: the first pass's points are read
  // from its lists, each number taking the first point of that number.
  f.found.assign(ctx.points.Size(), false);
  f.coordinates.assign(ctx.points.Size(), {});
  for (const char* name : {"NPUNKTE.A", "FPUNKTE.A"}) {
    TextReader in;
    std::string line;
    if (!in.Open(ctx.Resolve(name))) continue;
    PunktTyp q;
    while (in.ReadLine(line)) {
      if (!ParsePointFileLine(line, q)) continue;
      const long at = ctx.points.Find(q.P);
      if (at < 0 || f.found[static_cast<std::size_t>(at)]) continue;
      f.found[static_cast<std::size_t>(at)] = true;
      f.coordinates[static_cast<std::size_t>(at)] = {q.X, q.Y, q.Z};
    }
  }
  return f;
}

namespace {

// True when NormaliseResultFile would write the file again byte for byte: ASCII, every line (the
// last one too) ended by CR LF and shorter than a reader's bound, and no " ." anywhere.
bool InNormalForm(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::vector<char> block(1 << 16);
  char before = '\n';             // the byte before the block (as if a line had just ended)
  std::size_t line_length = 0;    // bytes of the current line before the block
  bool normal = true;
  std::size_t n = 0;
  while (normal && (n = std::fread(block.data(), 1, block.size(), f)) > 0) {
    const std::string_view b(block.data(), n);
    if (!IsAscii(b) || (before == ' ' && b[0] == '.') || b.find(" .") != std::string_view::npos) {
      normal = false;
      break;
    }
    std::size_t start = 0;  // of the current line within the block
    for (std::size_t at = b.find('\n'); at != std::string_view::npos; at = b.find('\n', at + 1)) {
      const char cr = at > 0 ? b[at - 1] : before;
      if (cr != '\r' || line_length + (at - start) > kMaxLineBytes) {
        normal = false;
        break;
      }
      line_length = 0;
      start = at + 1;
    }
    line_length += n - start;
    if (line_length > kMaxLineBytes) normal = false;
    before = b[n - 1];
  }
  const bool read_error = std::ferror(f) != 0;
  std::fclose(f);
  return normal && !read_error && before == '\n';
}

}  // namespace

bool NormaliseResultFile(const fs::path& path) {
  // The solver writes its results in this form already; then there is nothing to rewrite.
  if (InNormalForm(path)) return true;
  TextReader in;
  if (!in.Open(path)) return false;
  std::string text, line;
  while (in.ReadLine(line)) {
    for (std::size_t at = line.find(" ."); at != std::string::npos; at = line.find(" .", at + 2)) {
      line.replace(at, 2, " 0.");
    }
    text += line;
    text += '\n';
  }
  in.Close();
  return WriteTextFileAtomically(path, text);
}

const char* ResultFileName(const Context& ctx) {
  return ctx.results.kenndat.datum_kind != 0 ? "QAUSGABD.A" : "QAUSGABE.A";
}

const UnknownsFile& ResultUnknowns(Context& ctx) {
  UnknownsFile& u = ctx.unknowns_file;
  if (u.read) return u;
  u.read = true;
  const fs::path path = ctx.Resolve(ResultFileName(ctx));
  u.opened = NormaliseResultFile(path);
  if (!u.opened) {
    u.open_errno = errno;
    return u;
  }
  u.ok = ReadUnknowns(path, ctx.results.kenndat.ResultUnknowns(), u.lines, u.error);
  return u;
}

const std::vector<UnknownLine>* ApplyIncrements(Context& ctx) {
  const UnknownsFile& u = ResultUnknowns(ctx);
  if (!u.opened) {
    ctx.ReportOpenFailure(ResultFileName(ctx), u.open_errno);
    return nullptr;
  }
  if (!u.ok) {
    ctx.Error("FEHLER: " + u.error);
    return nullptr;
  }
  AddIncrements(ctx, u.lines);
  return &u.lines;
}

const std::vector<PlanePosition>& AdjustedPlanePositions(Context& ctx) {
  if (ctx.adjusted_plane_read && ctx.adjusted_plane.size() == ctx.points.Size()) return ctx.adjusted_plane;
  const UnknownsFile& u = ResultUnknowns(ctx);
  const bool read = u.opened && u.ok;
  const int per_point = ctx.results.kenndat.CoordinatesPerPoint();
  const std::size_t with_unknowns = read ? PointsWithUnknowns(ctx, u.lines) : 0;
  ctx.adjusted_plane_read = true;  // once per run, whether the file could be read or not
  const auto& p = ctx.params;
  const bool geographic = p.network_type == kNetGeographic || p.network_type == kNetMixedGeographic;
  ctx.adjusted_plane.clear();
  ctx.adjusted_plane.reserve(ctx.points.Size());
  PunktTyp pt;
  for (std::size_t i = 0; i < ctx.points.Size(); ++i) {
    // Each point as it is after the adjustment, one at a time: the table itself stays as it is.
    const PunktTyp& original = ctx.points[i];
    pt.X = original.X;
    pt.Y = original.Y;
    pt.Z = original.Z;
    pt.Phi = original.Phi;
    pt.Lam = original.Lam;
    if (i < with_unknowns) AddIncrement(ctx, per_point, &u.lines[i * static_cast<std::size_t>(per_point)], pt);
    if (geographic && read) {
      // The unknowns moved latitude and longitude; the grid position follows from them.
      const GridPoint g = GeographicToGrid(static_cast<Projection>(p.projection), p.central_meridian, pt.Phi,
                                           pt.Lam, p.reference);
      ctx.adjusted_plane.push_back({g.easting - p.y_offset, g.northing - p.x_offset});
    } else {
      ctx.adjusted_plane.push_back({pt.Y, pt.X});
    }
  }
  return ctx.adjusted_plane;
}

void WriteNextRunPointLists(Context& ctx) {
  const auto& pts = ctx.points.Points();
  const int t = ctx.params.network_type;
  const bool known = IsValidNetworkType(t);
  const std::size_t n_new = std::min(pts.size(), static_cast<std::size_t>(std::max(ctx.points.new_count, 0)));
  if (!WritePointFile(ctx.Resolve("INPKTE.A"), pts, 0, known ? n_new : 0)) ctx.ReportOpenFailure("INPKTE.A", errno);
  if (!WritePointFile(ctx.Resolve("IFPKTE.A"), pts, known ? n_new : 0, known ? pts.size() : 0)) {
    ctx.ReportOpenFailure("IFPKTE.A", errno);
  }
}

}  // namespace lota::aus
