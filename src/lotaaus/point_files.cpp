// The point files of the adjusted points: the coordinate list named after the listing, the
// height-reference code file "PKTVERZ.QG", the point file of "$PD" and the cadastral point list.
// Each is written under a temporary name and put in place with the run's other results when the
// run ends.
#include <cerrno>
#include <cmath>
#include <map>
#include <string>

#include "text/angle_format.h"
#include "text/encoding.h"
#include "text/number_format.h"
#include "text/text_file.h"
#include "lotaaus/driver.h"
#include "records/coordinate_list.h"
#include "lotaaus/points.h"

namespace lota::aus {
namespace {


// The letters of the coordinate list of a network type.
const char* ListLetters(int t) {
  // Network types not listed here get the empty string, which WritePointFiles takes to mean that
  // no coordinate list is written.
  switch (t) {
    case kNetHeight: return "H";
    case kNetGrid: return "KL";
    case kNetMixedGrid:
    case kNetMixedEllipsoidal: return "KLH";
    case kNetGeographic: return "GL";
    case kNetMixedGeographic: return "GLH";
    case kNetCartesian:
    case kNetCartesianTrf: return "XYZ";
    default: return "";
  }
}

// Writes a file of the run's results line by line under its temporary name, as
// FileCommitSet::StageText writes a whole text; false with errno set when it cannot be written.
template <class Lines>
bool StageLines(Context& ctx, const fs::path& target, Lines&& lines) {
  TextWriter w;
  // Stage gives the temporary name under which the file is written until the run's results are put
  // in place. It is ranked with the other point lists.
  if (!w.Create(ctx.outputs.Stage(target, kRankPointLists))) return false;
  // The callback writes every line before Close, so a write error only shows up in Close's result.
  lines(w);
  if (!w.Close()) {
    // A failed close may leave errno at 0. Setting EIO here means the caller's ReportOpenFailure
    // gets a nonzero code on this path.
    if (errno == 0) errno = EIO;
    return false;
  }
  return true;
}

// Replaces the last three characters of the listing path with the letters. For example, "NETZ.LST"
// with "KL" gives "NETZ.KL". A path shorter than three characters becomes the letters alone.
fs::path WithLetters(const fs::path& listing, const char* letters) {
  std::string s = listing.string();
  s = s.substr(0, s.size() >= 3 ? s.size() - 3 : 0) + letters;
  return fs::path(s);
}

}  // namespace

// Maps the geoid type to the code written to PKTVERZ.QG and to the coordinate-list header. For
// types 12 to 14, ellipsoid code 6 picks the first of two codes: type 13 with ellipsoid 6 gives
// 771, otherwise 721. Unlisted types pass through unchanged, so type 3 gives 3.
int HeightReferenceCode(int geoid_type, int ellipsoid_code) {
  switch (geoid_type) {
    case 1: return 710;
    case 2: return 700;
    case 5: return 740;
    case 6: return 710;
    case 7: return 730;
    case 8: return 720;
    case 12: return ellipsoid_code == 6 ? 750 : 751;
    case 13: return ellipsoid_code == 6 ? 771 : 721;
    case 14: return ellipsoid_code == 6 ? 780 : 781;
    default: return geoid_type;
  }
}

// adjusted is matched to ctx.points.Points() by index. The lists cover only the shorter of the
// two.
void WritePointFiles(Context& ctx, const std::vector<AdjustedPoint>& adjusted) {
  const auto& p = ctx.params;
  const int t = p.network_type;
  const auto& pts = ctx.points.Points();
  const int code = HeightReferenceCode(p.geoid_type, p.ellipsoid_code);
  // PKTVERZ.QG holds just the code on one line. If staging it fails, the failure is reported and
  // the coordinate lists are still written.
  if (!ctx.outputs.StageText(ctx.Resolve("PKTVERZ.QG"), std::to_string(code) + "\n", kRankPointLists)) {
    ctx.ReportOpenFailure("PKTVERZ.QG", errno);
  }
  // Cartesian rows carry raw X, Y, Z without the grid offsets, so their header gets zero offsets
  // and projection 3.
  const bool cartesian = t == kNetCartesian || t == kNetCartesianTrf;
  const bool utm = p.projection == 1;
  // In robust mode the grid branches leave out the ellipse columns A, B, Phi. The geographic
  // branches always write them.
  const bool ellipses = p.mode != kModeRobust;
  CoordinateListHeader header;
  header.type = t;
  header.new_points = static_cast<int>(ctx.points.new_count);
  header.y_offset = cartesian ? 0.0 : p.y_offset;
  header.x_offset = cartesian ? 0.0 : p.x_offset;
  header.position_status = p.position_status;
  header.height_status = p.height_status;
  header.ellipsoid_code = p.ellipsoid_code;
  // A central meridian of 0 is written to the header as 9.
  header.central_meridian = p.central_meridian != 0 ? p.central_meridian : 9;
  header.projection = cartesian ? 3 : p.projection;
  header.height_reference = code;
  // Both header lines are built once and shared by every list staged below.
  const std::string header1 = CoordinateListHeaderLine(header);
  const std::string header2 =
      p.title + " Berechnet: " + ctx.clock.date + " - " + PasStr(ctx.clock.time, 6, 2) + " Uhr.";

  // grid_of_geographic selects the grid variant of a geographic network's list, with Y and X in
  // place of B and L. Each list has two header lines, a column head, and one line per point.
  auto write_list = [&](TextWriter& w, bool grid_of_geographic) {
    w.WriteLine(header1);
    w.WriteLine(header2);
    std::string text;
    const bool heights = t == kNetHeight;
    // Geographic layout applies only to the B/L list. The grid variant of the same network falls
    // through to the grid heads and rows.
    const bool geographic = (t == kNetGeographic || t == kNetMixedGeographic) && !grid_of_geographic;
    const bool with_height = t == kNetMixedGrid || t == kNetMixedEllipsoidal || t == kNetMixedGeographic;
    // The order of these head branches mirrors the row branches below, so each head matches its
    // rows.
    if (heights) {
      text += "PUNKTNUMMER     NIV     Höhe      v       mH    ST\n";
    } else if (cartesian) {
      text += "PUNKTNUMMER      NIV        X           Y           Z        vY      vX      vZ      vP\n";
    } else if (geographic && t == kNetGeographic) {
      text += "PUNKTNUMMER             B          L        vB         vL      vP      mB      mL     mP   ST\n";
    } else if (geographic) {
      text += "PUNKTNUMMER      NIV  B_  `  \"         L_  `  \"         Höhe(m)  UND(m)    vB(m)    vL(m)"
              "    vH(m)    vP(m)   mB(m)   mL(m)   mH(m)   mP(m)   A(m)    B(m) Phi(gon) ST\n";
    } else if (grid_of_geographic && t == kNetGeographic) {
      text += "PUNKTNUMMER                Y           X         vY       vX       vP     mY     mX     mP      A      B     Phi  ST\n";
    } else if (grid_of_geographic) {
      text += "PUNKTNUMMER      NIV        Y           X        Höhe      UND     vY       vX"
              "       vH       vP      mY      mX      mH      mP       A       B       Phi  ST\n";
    } else if (with_height) {
      text += "PUNKTNUMMER      NIV        Y            X         Höhe     UND     vY      vX"
              "      vH      vP     mY     mX      mH     mP      A      B     Phi  ST\n";
    } else {
      text += "PUNKTNUMMER      NIV         Y            X        vY       vX       vP     mY     mX     mP      A      B     Phi  ST\n";
    }
    WriteTextLines(w, text);
    // The loop stops at the shorter of the point list and the adjusted figures.
    for (std::size_t i = 0; i < pts.size() && i < adjusted.size(); ++i) {
      const PunktTyp& pt = pts[i];
      const AdjustedPoint& a = adjusted[i];
      const std::string st = PadLeft(FestpunktArtCode(pt.FestpunktArt), 3);
      // These are grid coordinates with the offsets added. The cartesian branch prints the raw
      // pt.X, pt.Y, pt.Z instead.
      const double y = pt.Y + p.y_offset, x = pt.X + p.x_offset;
      // vp and mp are the horizontal change and its standard deviation. For example, dx 0.003 and
      // dy 0.004 give vp 0.005.
      const double vp = std::hypot(a.dx, a.dy), mp = std::hypot(a.mx, a.my);
      std::string line;
      if (heights) {
        line = PadRight(pt.P, 15) + PasStr(static_cast<long long>(pt.Niv), 5) + PasStr(pt.Z, 10, 3) +
               PasStr(a.dz, 10, 3) + PasStr(a.mz, 8, 3) + st;
      } else if (cartesian) {
        // vP here is spatial: it combines vp with dz. For example, vp 0.005 and dz 0.012 give
        // 0.013.
        line = PadRight(pt.P, 15) + PasStr(static_cast<long long>(pt.Niv), 5) + PasStr(pt.X, 12, 3) +
               PasStr(pt.Y, 12, 3) + PasStr(pt.Z, 12, 3) + PasStr(a.dx, 8, 3) + PasStr(a.dy, 8, 3) +
               PasStr(a.dz, 8, 3) + PasStr(std::sqrt(vp * vp + a.dz * a.dz), 8, 3) + PasStr(a.mx, 7, 3) +
               PasStr(a.my, 7, 3) + PasStr(a.mz, 7, 3) + PasStr(std::sqrt(mp * mp + a.mz * a.mz), 7, 3) + st;
      } else if (geographic || grid_of_geographic) {
        // With utm the easting gets 13 columns instead of 12.
        const std::string where = grid_of_geographic ? PasStr(y, utm ? 13 : 12, 3) + PasStr(x, 12, 3)
                                                     : DegreesMinutesSecondsText(pt.Phi) + DegreesMinutesSecondsText(pt.Lam);
        // The plain geographic network has no Niv column. Its name is padded to 16 columns instead
        // of 15 plus a 5-column Niv.
        line = (t == kNetGeographic ? PadRight(pt.P, 16) : PadRight(pt.P, 15) + PasStr(static_cast<long long>(pt.Niv), 5)) +
               where;
        if (t == kNetMixedGeographic) line += PasStr(pt.Z, 10, 3) + PasStr(pt.UND, 8, 3);
        line += PasStr(a.dx, 9, 3) + PasStr(a.dy, 9, 3) + (t == kNetMixedGeographic ? PasStr(a.dz, 9, 3) : "") +
                PasStr(vp, 9, 3) + PasStr(a.mx, 8, 3) + PasStr(a.my, 8, 3) +
                (t == kNetMixedGeographic ? PasStr(a.mz, 8, 3) : "") + PasStr(mp, 8, 3) + PasStr(a.a, 8, 3) +
                PasStr(a.b, 8, 3) + PasStr(a.phi, 8, 2) + st;
      } else if (with_height) {
        // "%-14s " takes the same 15 columns as the PasStr name field. These rows print dy before
        // dx.
        line = Format("%-14s %5d ", {pt.P, pt.Niv}) + Format(utm ? "%13.3f" : "%12.3f", {y}) +
               Format(" %12.3f %9.3f %7.3f %7.3f %7.3f %7.3f %7.3f %6.3f %6.3f %7.3f %6.3f",
                      {x, pt.Z, pt.UND, a.dy, a.dx, a.dz, vp, a.my, a.mx, a.mz, mp}) +
               (ellipses ? Format(" %6.3f %6.3f %6.2f", {a.a, a.b, a.phi}) : "") + st;
      } else {
        line = Format("%-14s %5d ", {pt.P, pt.Niv}) + Format(utm ? "%13.3f" : "%12.3f", {y}) +
               Format(" %12.3f %8.3f %8.3f %8.3f %6.3f %6.3f %6.3f", {x, a.dy, a.dx, vp, a.my, a.mx, mp}) +
               (ellipses ? Format(" %6.3f %6.3f %6.2f", {a.a, a.b, a.phi}) : "") + st;
      }
      w.WriteLine(line);
      // Height networks also list each further level of the point from PreviousLevels. The level
      // already printed on the main line is skipped.
      if (heights && i < PreviousLevels(ctx).size()) {
        const HeightLevels& h = PreviousLevels(ctx)[i];
        for (int e = 0; e < h.count; ++e) {
          if (h.level[static_cast<std::size_t>(e)] == pt.Niv) continue;
          w.WriteLine(PadRight(pt.P, 15) + PasStr(static_cast<long long>(h.level[static_cast<std::size_t>(e)]), 5) +
                      PasStr(h.height[static_cast<std::size_t>(e)], 10, 3));
        }
      }
    }
  };
  // A failure is reported under the file name only, not the full path.
  auto stage_list = [&](const char* letters, bool grid_of_geographic) {
    const fs::path path = WithLetters(ctx.listing_path, letters);
    if (!StageLines(ctx, path, [&](TextWriter& w) { write_list(w, grid_of_geographic); })) {
      ctx.ReportOpenFailure(path.filename().string(), errno);
    }
  };
  // This check runs after PKTVERZ.QG has been staged, so that file is written even when the
  // listing goes to /dev/null or the type has no list letters.
  if (ctx.listing_path == fs::path("/dev/null") || *ListLetters(t) == '\0') return;
  stage_list(ListLetters(t), false);
  // Geographic networks also get a grid list. It is named KL for the plain type and KLH for the
  // mixed type with heights.
  if (t == kNetGeographic) stage_list("KL", true);
  if (t == kNetMixedGeographic) stage_list("KLH", true);
}

// Runs only when a $PD path is set. Each point gets a $FP record when pt.Festpunkt is set and $NP
// otherwise, followed by a $NI record per previous height level.
void WritePdPointFile(Context& ctx, const std::vector<AdjustedPoint>& adjusted) {
  if (ctx.pd_path.empty()) return;
  const auto& p = ctx.params;
  const auto& pts = ctx.points.Points();
  const bool written = StageLines(ctx, ctx.Resolve(ctx.pd_path), [&](TextWriter& w) {
    for (std::size_t i = 0; i < pts.size() && i < adjusted.size(); ++i) {
      const PunktTyp& pt = pts[i];
      const AdjustedPoint& a = adjusted[i];
      // The layout of the point records: Niv, easting, northing, height, UNDFLG, UND, my, mx, mH.
      const bool x_first = p.point_order == 1;
      const double y = pt.Y + p.y_offset, x = pt.X + p.x_offset;
      w.WriteLine(std::string(pt.Festpunkt ? "$FP " : "$NP ") + PadRight(pt.P, 15) +
                  PasStr(static_cast<long long>(pt.Niv), 5) + PasStr(x_first ? x : y, 12, 3) +
                  PasStr(x_first ? y : x, 12, 3) + PasStr(pt.Z, 12, 3) + PasStr(static_cast<long long>(pt.UNDFLG), 2) +
                  PasStr(pt.UND, 8, 3) + PasStr(x_first ? a.mx : a.my, 9, 3) + PasStr(x_first ? a.my : a.mx, 9, 3) +
                  PasStr(a.mz, 9, 3));
      // Unlike the coordinate list, this writes every previous level, including one equal to Niv,
      // and does so for any network type.
      if (i < PreviousLevels(ctx).size()) {
        const HeightLevels& h = PreviousLevels(ctx)[i];
        for (int e = 0; e < h.count; ++e) {
          w.WriteLine("$NI " + PadRight(pt.P, 15) +
                      PasStr(static_cast<long long>(h.level[static_cast<std::size_t>(e)]), 5) +
                      PasStr(h.height[static_cast<std::size_t>(e)], 12, 3));
        }
      }
    }
  });
  // The failure is reported under pd_path as given, not as resolved.
  if (!written) ctx.ReportOpenFailure(ctx.pd_path, errno);
}

void WriteCadastralList(Context& ctx, const std::vector<AdjustedPoint>& adjusted) {
  const auto& p = ctx.params;
  const int t = p.network_type;
  // Height networks and plain cartesian networks get no cadastral list.
  if (!(t == kNetGrid || t == kNetMixedGrid || t == kNetGeographic || t == kNetCartesianTrf ||
        t == kNetMixedGeographic || t == kNetMixedEllipsoidal)) {
    return;
  }
  // Renaming list: old and new name, 14 characters each.
  std::map<std::string, std::string> renamed;
  TextReader vgl;
  // LOTA.VGL is optional; without it, points keep their names. If an old name appears twice, the
  // first line wins, because emplace keeps an existing entry.
  if (vgl.Open(ctx.Resolve("LOTA.VGL"))) {
    std::string line;
    while (vgl.ReadLine(line)) {
      FieldReader f(line, 0);
      const std::string old_name(Trim(f.Columns(1, 14)));
      const std::string new_name(Trim(f.Columns(15, 14)));
      // Lines with a blank old or new name are ignored.
      if (!old_name.empty() && !new_name.empty()) renamed.emplace(old_name, new_name);
    }
  }
  const auto& pts = ctx.points.Points();
  // The file name carries the position status. For example, status 100 gives LOTA_LST100.ASC.
  const std::string file = "LOTA_LST" + std::to_string(p.position_status) + ".ASC";
  const bool written = StageLines(ctx, ctx.Resolve(file), [&](TextWriter& w) {
    w.WriteLine("NBZ     PAT   PNR    VAT   BOS BEV    LST LGS   KOR        KOH       HGB      S  Funktion");
    w.WriteLine(std::string(89, '='));
    // This loop covers every point, not only those with adjusted figures.
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const PunktTyp& pt = pts[i];
      const auto it = renamed.find(pt.P);
      const std::string& name = it != renamed.end() ? it->second : pt.P;
      // Only names made entirely of digits go into the list, so "12A" is left out. The test is
      // applied to the renamed name.
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      // Points past the end of adjusted get mp 0.
      const double mp = i < adjusted.size() ? std::hypot(adjusted[i].my, adjusted[i].mx) : 0.0;
      // Accuracy class: mp up to 0.02 m gives 1, up to 0.04 m gives 2, and anything larger gives
      // 3. For example, my 0.03 and mx 0.04 give mp 0.05 and class 3.
      const int accuracy = mp <= 0.02 ? 1 : (mp <= 0.04 ? 2 : 3);
      // The name is written in three pieces: its first 8 characters, the 9th character alone, and
      // its last 5 characters (the whole name if it has 5 or fewer). "1234567890" gives
      // "12345678", "9" and "67890".
      w.WriteLine(Format("%8s %1s   %5s   %3.3d    0 +0.0    %3d %1d %11.3f %11.3f %8.3f  5  **FU0000",
                         {name.substr(0, 8), name.size() > 8 ? name.substr(8, 1) : std::string(),
                          name.size() > 5 ? name.substr(name.size() - 5) : name, pt.Niv, p.position_status,
                          accuracy, pt.Y + p.y_offset, pt.X + p.x_offset, pt.Z}));
    }
  });
  if (!written) ctx.ReportOpenFailure(file, errno);
}

}  // namespace lota::aus
