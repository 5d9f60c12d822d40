// Geoid undulations in the preprocessor: which model a geoid type uses, where its files are, and
// what the listing says about them. The models themselves live in common/geoid_*.h.
#include "lotaein/undulations.h"

#include <charconv>
#include <cstdio>
#include <new>
#include <vector>

#include "records/control_record.h"
#include "text/encoding.h"
#include "text/file_names.h"
#include "geoid/geoid_datum.h"
#include "geoid/geoid_interpolation.h"
#include "text/text_file.h"
#include "geodesy/transverse_mercator.h"

namespace lota::ein {
namespace {

// Creates the shared geoid state on first use. Every model loaded later in the run is kept in
// ctx.geoid and reused for each point until CloseGeoidFiles resets it.
GeoidState& State(RunContext& ctx) {
  if (!ctx.geoid) ctx.geoid = std::make_shared<GeoidState>();
  return *ctx.geoid;
}

// An empty program_dir in the context falls back to ProgramDirectory(). GEOIDFRG.DAT, QGEOID.DAT,
// GEOIDLOK.DAT and the height reference surface library are all looked up in this directory.
fs::path ProgramDir(const RunContext& ctx) {
  return ctx.program_dir.empty() ? ProgramDirectory() : ctx.program_dir;
}

// Copies the seven geoid datum parameters of the run into the Helmert record used by the round
// trip and by the height reference surface; geoid_dm becomes the scale.
HelmertParameters GeoidHelmert(const RunParams& p) {
  HelmertParameters h;
  h.dx = p.geoid_dx;
  h.dy = p.geoid_dy;
  h.dz = p.geoid_dz;
  h.scale = p.geoid_dm;
  h.rx = p.geoid_rx;
  h.ry = p.geoid_ry;
  h.rz = p.geoid_rz;
  return h;
}

// A message that would be a message box in a desktop program: stderr and the listing.
void MessageBox(RunContext& ctx, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  ctx.listing.Line(text);
}

// The file of type 11: a name without a directory part is taken from the program directory,
// any other relative to the working directory.
fs::path SupportFilePath(const RunContext& ctx, const std::string& name) {
  // Either separator counts as a directory part. So "sub/geo.txt" and "sub\geo.txt" resolve
  // against the working directory, while a bare "geo.txt" is taken from the program directory.
  if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos) {
    return ResolveName(ProgramDir(ctx), fs::path(name));
  }
  return ctx.Resolve(name);
}

// Types 5 to 8 share one model read from GEOIDFRG.DAT on first need. Type 5 returns the model
// value itself; types 6 to 8 pass it to DenkerLocalDatumUndulation with their type number. A
// failed load leaves g.denker empty, so the next point tries the file again and reports the error
// again.
std::optional<double> DenkerUndulation(RunContext& ctx, GeoidState& g, const PunktTyp& p, int type) {
  if (!g.denker) {
    DenkerGeoid model;
    if (!model.Load(ResolveName(ProgramDir(ctx), "GEOIDFRG.DAT"))) {
      ctx.Error("FEHLER: Die Datei GEOIDFRG.DAT fehlt.");
      return std::nullopt;
    }
    g.denker = std::move(model);
  }
  // No model value at this position means no undulation for the point; nothing is reported here.
  const std::optional<double> n0 = g.denker->Undulation(p.Phi, p.Lam);
  if (!n0) return std::nullopt;
  if (type == 5) return n0;
  return DenkerLocalDatumUndulation(type, p.Phi, p.Lam, *n0);
}

// Evaluates the model on model_ellipsoid for a point given on the run's reference ellipsoid. The
// geoid Helmert parameters link the two datums.
std::optional<double> RoundTrip(RunContext& ctx, const PunktTyp& p, const Ellipsoid& model_ellipsoid,
                                const GeoidModelFunction& model) {
  return DatumRoundTripUndulation(p.Phi, p.Lam, ctx.params.reference, model_ellipsoid, GeoidHelmert(ctx.params),
                                  model);
}

}  // namespace

// Formats with at most 15 significant digits in fixed or exponent form, then rewrites any exponent
// with a capital E, no plus sign and no leading zeros. For example, 1.5e-07 becomes "1.5E-7",
// 2e+20 becomes "2E20", and 0.25 stays "0.25".
std::string ShortRealText(double x) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
  std::string s(buf, r.ptr);
  const std::size_t e = s.find('e');
  if (e == std::string::npos) return s;
  std::string mantissa = s.substr(0, e);
  std::string exponent = s.substr(e + 1);
  std::string sign;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    if (exponent[0] == '-') sign = "-";
    exponent.erase(0, 1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return mantissa + "E" + sign + exponent;
}

// Chooses the model by ctx.params.geoid_type, loading each model once into the geoid state. Types
// 4 and 9 are interpolated elsewhere; they and any unknown type give nullopt here.
std::optional<double> GeoidModelUndulation(RunContext& ctx, const PunktTyp& p) {
  const int type = ctx.params.geoid_type;
  GeoidState& g = State(ctx);
  switch (type) {
    case 5:
    case 6:
    case 7:
    case 8:
      return DenkerUndulation(ctx, g, p, type);
    case 10: {
      // A QGEOID.DAT that cannot be loaded is fatal. This model is always evaluated on GRS80,
      // whatever geoid_ellipsoid says.
      if (!g.darmstadt) {
        DarmstadtGeoid model;
        if (!model.Load(ResolveName(ProgramDir(ctx), "QGEOID.DAT"))) {
          ctx.Fatal("Fehler: Kann QGEOID.DAT nicht öffnen.");
          return std::nullopt;
        }
        g.darmstadt = std::move(model);
      }
      const DarmstadtGeoid& model = *g.darmstadt;
      return RoundTrip(ctx, p, EllipsoidRecord(kGrs80, p.Phi),
                       [&](double b, double l) { return model.Undulation(b, l); });
    }
    case 11: {
      // support_unreadable makes a failed open report only once. Later points return nullopt
      // without another attempt or another listing line.
      if (!g.support) {
        if (g.support_unreadable) return std::nullopt;
        SupportPointGeoid model;
        if (!model.Load(SupportFilePath(ctx, ctx.params.geoid_file))) {
          g.support_unreadable = true;
          ctx.listing.Line("Fehler: Kann " + ctx.params.geoid_file + " nicht öffnen.");
          return std::nullopt;
        }
        g.support = std::move(model);
      }
      const SupportPointGeoid& model = *g.support;
      return RoundTrip(ctx, p, EllipsoidRecord(ctx.params.geoid_ellipsoid, p.Phi),
                       [&](double b, double l) { return model.Undulation(b, l); });
    }
    case 12:
    case 14: {
      // spline_tried is set before loading, so a failed load is neither retried nor reported, and
      // every point then gets nullopt. The grid kind is fixed by the type of the first call:
      // kEgg97 for 12, kSatNiv for 14.
      if (!g.spline_tried) {
        g.spline_tried = true;
        SplineGrid model(type == 12 ? SplineGrid::Kind::kEgg97 : SplineGrid::Kind::kSatNiv);
        if (model.Load(ctx.Resolve(ctx.params.geoid_file))) g.spline = std::move(model);
      }
      if (!g.spline) return std::nullopt;
      const SplineGrid& model = *g.spline;
      return RoundTrip(ctx, p, EllipsoidRecord(ctx.params.geoid_ellipsoid, p.Phi),
                       [&](double b, double l) { return model.Undulation(b, l); });
    }
    case 13: {
      if (!g.surface_ready) return p.UND;  // no surface: the model is not applied
      // Unlike the other models, this one also uses the point's height p.Z and the scale read by
      // OpenHeightReferenceSurface. surface_ready is set only there, after a successful Init.
      return HeightReferenceSurfaceUndulation(
          p.Phi, p.Lam, p.Z, ctx.params.reference, GeoidHelmert(ctx.params), g.surface_scale,
          [&](double b, double l) { return g.surface.SurfaceHeight(b, l); });
    }
    default:
      return std::nullopt;
  }
}

namespace {

// Support points of type 9: the lines of "GEOIDLOK.DAT" in grid coordinates of the point table
// (without the offsets). False when the file is missing.
bool ReadSupportTable(RunContext& ctx, std::vector<SupportPoint>& points) {
  TextReader in;
  if (!in.Open(ResolveName(ProgramDir(ctx), "GEOIDLOK.DAT"))) return false;
  const RunParams& params = ctx.params;
  // projection 1 selects UTM; any other value selects Gauss-Krueger.
  const Projection projection = params.projection == 1 ? Projection::kUtm : Projection::kGaussKrueger;
  std::string line;
  while (in.ReadLine(line)) {
    if (Trim(line).empty()) continue;
    FieldReader f(line, 0);
    double lat = 0, lon = 0, und = 0;
    using R = FieldReader::Result;
    // Only the first three fields are read. A line where any of them is not a number is listed
    // with its line number and skipped.
    if (f.Real(lat) != R::kOk || f.Real(lon) != R::kOk || f.Real(und) != R::kOk) {
      ctx.listing.Line("Warnung: GEOIDLOK.DAT Zeile " + std::to_string(in.LineNumber()) + " nicht lesbar.");
      continue;
    }
    // The limit is checked before a point is added. So exactly kMaxSupportPoints are kept, and the
    // warning appears only when a further valid line follows.
    if (points.size() == MultiquadricInterpolation::kMaxSupportPoints) {
      ctx.listing.Line("Warnung: Mehr als 140 Stützpunkte in GEOIDLOK.DAT, weitere werden nicht verwendet.");
      break;
    }
    const GridPoint grid = GeographicToGrid(projection, params.central_meridian, lat, lon, params.reference);
    // Stored as easting, northing and undulation with the table offsets subtracted, the same order
    // as p.Y, p.X used for type 4 and for the interpolation below.
    points.push_back({grid.easting - params.y_offset, grid.northing - params.x_offset, und});
  }
  return true;
}

}  // namespace

// Fits a multiquadric surface through the support points and writes its value into every point
// whose UNDFLG is not 1. Type 4 takes its support from points flagged UNDFLG 1; type 9 takes it
// from GEOIDLOK.DAT. Other types return with no listing output.
void InterpolateUndulations(RunContext& ctx) {
  const int type = ctx.params.geoid_type;
  if (type != 4 && type != 9) return;
  const std::string name = type == 4 ? "LOTAUND" : "LOTAUNDL";

  std::vector<SupportPoint> support;
  if (type == 4) {
    for (const PunktTyp& p : ctx.points.Points()) {
      if (p.UNDFLG != 1) continue;
      // Flagged points beyond kMaxSupportPoints are dropped without a warning, unlike type 9.
      if (support.size() == MultiquadricInterpolation::kMaxSupportPoints) break;
      support.push_back({p.Y, p.X, p.UND});
    }
  } else if (!ReadSupportTable(ctx, support)) {
    ctx.Fatal("FEHLER: Die Datei GOIDLOK.DAT fehlt!");
    return;
  }

  Listing& l = ctx.listing;
  // Starts a new sheet with a form feed when the heading would not fit; a LinesPerSheet of 0 or
  // less means no paging. For example, with 60 lines per sheet and 57 written, 57 + 5 > 60, so a
  // form feed is written and the counter is reset to 0.
  constexpr int kLinesNeeded = 5;
  if (l.LinesPerSheet() > 0 && l.SheetLines() + kLinesNeeded > l.LinesPerSheet()) {
    l.LineUncounted("\f");
    l.SetSheetLines(0);
  }
  l.Line();
  l.Line("     Undulationen interpolieren.");

  MultiquadricInterpolation surface;
  MultiquadricInterpolation::Status status;
  // Fit takes the support points. An allocation failure or any other exception ends the
  // interpolation with a message and leaves every undulation untouched.
  try {
    status = surface.Fit(std::move(support));
  } catch (const std::bad_alloc&) {
    MessageBox(ctx, name + " INIT: Out Of Memory ");
    return;
  } catch (...) {
    MessageBox(ctx, name + " INIT: Unbekanntes Problem bei SetLength C");
    return;
  }
  // Every status other than kOk returns before any point is changed.
  switch (status) {
    case MultiquadricInterpolation::Status::kTooFewPoints:
      l.Line("Zu wenig Passpunkte für Interpolation von NN-Undulationen.");
      return;
    case MultiquadricInterpolation::Status::kTrendFailed:
      MessageBox(ctx, "Fehler bei IVREE Trend");
      return;
    case MultiquadricInterpolation::Status::kSystemFailed:
      MessageBox(ctx, name + " Fehler bei IVREE");
      return;
    case MultiquadricInterpolation::Status::kOk:
      break;
  }
  // Support points keep their own undulation. Every other point gets the surface value, with a
  // listed warning when IsExtrapolation returns true.
  for (PunktTyp& p : ctx.points.Points()) {
    if (p.UNDFLG == 1) continue;
    if (surface.IsExtrapolation(p.Y, p.X)) l.Line("Warnung: Undulation in " + p.P + " wird extrapoliert.");
    p.UND = surface.Undulation(p.Y, p.X);
  }
}

// surface_ready is cleared first and set only at the end. So a missing library, a failed Init or
// an early return leaves type 13 returning each point's stored undulation.
void OpenHeightReferenceSurface(RunContext& ctx) {
  GeoidState& g = State(ctx);
  g.surface_ready = false;
  if (!g.surface.Load(ProgramDir(ctx))) {
    ctx.listing.Line("Kann DFHBFMAN.DLL nicht finden.");
    return;
  }
  const std::string& file = ctx.params.geoid_file;
  // The library resolves nothing itself: a relative name means the project directory.
  const std::string name = file.empty() ? std::string() : ctx.Resolve(file).string();
  const std::int32_t result = g.surface.Init(Utf8ToUtf16(name));
  // A negative result is an error. Codes -4, -3 and -1 have their own messages, any other gets a
  // general one, and the library is unloaded again.
  if (result < 0) {
    switch (result) {
      case -4: ctx.Error("DFHBF Datenbank konnte nicht geöffnet werden."); break;
      case -3: ctx.Error("DFHBF falscher Datenbankaufbau."); break;
      case -1: ctx.Error("DFHBF kein Name angegeben"); break;
      default: ctx.Error("DFHBF Datenbank konnte nicht initialisiert werden."); break;
    }
    g.surface.Unload();
    return;
  }
  ctx.listing.Line("DFHBF DLL Version " + std::to_string(g.surface.Version()));
  double m = 0.0;
  // A failed call leaves the scale neutral: m is a small scale difference, so 0, not 1.
  if (g.surface.DeltaM(m) != 0) m = 0.0;
  g.surface_scale = m;
  ctx.listing.Line("DFHBF Höhenmaßstabsfaktor " + ShortRealText(m));
  g.surface_ready = true;
}

// Unloads the library before dropping the state. The next State call then builds a fresh one, and
// every model is loaded again.
void CloseGeoidFiles(RunContext& ctx) {
  if (!ctx.geoid) return;
  ctx.geoid->surface.Unload();
  ctx.geoid.reset();
}

}  // namespace lota::ein
