#include "lotaaus/points.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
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

// Adds the coordinate increments of the unknowns (point by point in table order) to the points.
void AddIncrements(const Context& ctx, const std::vector<UnknownLine>& unknowns, std::vector<PunktTyp>& pts) {
  const int t = ctx.params.network_type;
  const int per_point = ctx.results.kenndat.CoordinatesPerPoint();
  const std::size_t n = std::min(pts.size(), unknowns.size() / static_cast<std::size_t>(per_point));
  for (std::size_t i = 0; i < n; ++i) {
    PunktTyp& p = pts[i];
    const UnknownLine* u = &unknowns[i * static_cast<std::size_t>(per_point)];
    switch (t) {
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
}

}  // namespace

void LoadPointLists(Context& ctx) {
  ctx.points_loaded = true;
  const bool first = ctx.iteration.first_run || !ctx.iteration.file_read;
  if (LoadPointFile(ctx, first ? "NPUNKTE.A" : "INPKTE.A", false)) {
    LoadPointFile(ctx, first ? "FPUNKTE.A" : "IFPKTE.A", true);
  }
  // The further height levels of the points (record = point); a network without any has none.
  ReadHeightLevelFile(ctx.Resolve("PKTNIV.DAT"), ctx.previous_levels);
}

bool NormaliseResultFile(const fs::path& path) {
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

bool ApplyIncrements(Context& ctx, std::vector<UnknownLine>& unknowns) {
  const UnknownsFile& u = ResultUnknowns(ctx);
  if (!u.opened) {
    ctx.ReportOpenFailure(ResultFileName(ctx), u.open_errno);
    return false;
  }
  if (!u.ok) {
    ctx.Error("FEHLER: " + u.error);
    return false;
  }
  unknowns = u.lines;
  AddIncrements(ctx, unknowns, ctx.points.Points());
  return true;
}

const std::vector<PlanePosition>& AdjustedPlanePositions(Context& ctx) {
  if (ctx.adjusted_plane_read && ctx.adjusted_plane.size() == ctx.points.Size()) return ctx.adjusted_plane;
  std::vector<PunktTyp> pts = ctx.points.Points();
  const UnknownsFile& u = ResultUnknowns(ctx);
  const bool read = u.opened && u.ok;
  if (read) AddIncrements(ctx, u.lines, pts);
  ctx.adjusted_plane_read = true;  // once per run, whether the file could be read or not
  const auto& p = ctx.params;
  const bool geographic = p.network_type == kNetGeographic || p.network_type == kNetMixedGeographic;
  ctx.adjusted_plane.clear();
  ctx.adjusted_plane.reserve(pts.size());
  for (const PunktTyp& pt : pts) {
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
