// The adjustment's results at "$NT" and the protocol of an iterating adjustment.
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "text/encoding.h"
#include "text/number_format.h"
#include "text/real48.h"
#include "text/text_file.h"
#include "lotaaus/driver.h"
#include "lotaaus/observation_sections.h"
#include "lotaaus/points.h"

namespace lota::aus {
namespace {

std::vector<double> ReadReal48File(const fs::path& path) {
  std::vector<double> values;
  BinaryFile f;
  if (!f.OpenRead(path)) return values;
  Real48Bytes b;
  while (f.Read(b.data(), b.size())) values.push_back(DecodeReal48(b));
  return values;
}

// The weight factors of the previous pass: one 6-byte real per observation row, each finite and
// not negative, as the preprocessor checks them on a later pass. A missing factor is never taken
// as 1: a file of another size or with a factor that is no weight ends the run.
bool ReadRobustFactors(Context& ctx, std::size_t rows, std::vector<double>& factors) {
  const fs::path path = ctx.Resolve("PFAKT");
  BinaryFile f;
  if (!f.OpenRead(path)) {
    ctx.ReportOpenFailure("PFAKT", errno);
    ctx.stop = true;
    return false;
  }
  std::error_code ec;
  const auto bytes = fs::file_size(path, ec);
  if (ec) {
    ctx.Fatal("FEHLER: PFAKT nicht lesbar");
    return false;
  }
  const auto expected = static_cast<std::uintmax_t>(rows) * sizeof(Real48Bytes);
  if (bytes != expected) {
    ctx.Fatal("FEHLER: PFAKT hat " + std::to_string(bytes) + " Bytes, erwartet " + std::to_string(rows) +
              " Faktoren (" + std::to_string(expected) + " Bytes)");
    return false;
  }
  factors.clear();
  factors.reserve(rows);
  Real48Bytes b;
  while (factors.size() < rows && f.Read(b.data(), b.size())) {
    const double x = DecodeReal48(b);
    if (!std::isfinite(x) || std::signbit(x)) {  // also -0
      ctx.Fatal("FEHLER: PFAKT: ungültiger Faktor in Satz " + std::to_string(factors.size() + 1));
      return false;
    }
    factors.push_back(x);
  }
  if (factors.size() != rows) {  // shorter than its size said a moment ago
    ctx.Fatal("FEHLER: PFAKT nicht lesbar");
    return false;
  }
  return true;
}

// The first weights (PMAT0.$) and the weight factors (PFAKT) of every row.
void LoadRobustState(Context& ctx) {
  auto& rb = ctx.robust;
  rb.first_weights = ReadReal48File(ctx.Resolve("PMAT0.$"));
  const auto rows = static_cast<std::size_t>(ctx.results.kenndat.rows);
  if (rb.first_weights.size() < rows) ctx.Error("FEHLER: PMAT0.$ hat weniger Sätze als Beobachtungen");
  if (!ReadRobustFactors(ctx, rows, rb.factors)) rb.factors.clear();
}

// The transformation parameters of the GPS point groups (networks of types 2 and 3).
void ReadPointGroupParameters(Context& ctx) {
  const UnknownsFile& u = ResultUnknowns(ctx);
  if (!u.opened || !u.ok) {
    ctx.Fatal(u.error.empty() ? std::string("FEHLER kann ") + ResultFileName(ctx) + " nicht lesen" : "FEHLER: " + u.error);
    return;
  }
  ctx.point_groups = PointGroupParametersFrom(u.lines, ctx.results.kenndat);
}

// RED and QLL: the session blocks one after the other; each session takes its own block as it is
// read, since the sizes follow from the sessions of the control file.
void ReadSessionBlocks(Context& ctx) {
  auto& g = ctx.gps;
  for (auto [name, values] : {std::pair<const char*, std::vector<double>*>{"RED", &g.red}, {"QLL", &g.qll}}) {
    const fs::path path = ctx.Resolve(name);
    std::error_code ec;
    const auto bytes = fs::file_size(path, ec);
    std::string error;
    if (ec || !ReadDoubles(path, static_cast<std::int64_t>(bytes / sizeof(double)), false, *values, error)) {
      ctx.Fatal(std::string("FEHLER kann ") + name + " nicht lesen");
      return;
    }
  }
  g.matrices_read = true;
}

// PFAKT with the factors of this run, written through a temporary file.
void WriteRobustFactors(Context& ctx) {
  if (!ctx.robust.changed) return;
  const fs::path path = ctx.Resolve("PFAKT");
  fs::path tmp = path;
  tmp += ".tmp";
  BinaryFile f;
  bool ok = f.Create(tmp);
  for (double x : ctx.robust.factors) {
    const Real48Bytes b = EncodeReal48(x);
    ok = ok && f.Write(b.data(), b.size());
  }
  ok = f.Close() && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    ctx.ReportOpenFailure("PFAKT", errno);
  }
}

// Reads a whole solver file the run needs; a missing or faulty one ends the run.
template <typename Read>
bool NeedFile(Context& ctx, const char* name, Read read) {
  const fs::path path = ctx.Resolve(name);
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    ctx.ReportOpenFailure(name, ENOENT);
    ctx.stop = true;
    return false;
  }
  std::string error;
  if (!read(path, error)) {
    ctx.Fatal("FEHLER: " + error);
    return false;
  }
  return true;
}

void ReadIterationState(Context& ctx) {
  auto& it = ctx.iteration;
  TextReader in;
  std::string line;
  if (!in.Open(ctx.Resolve("ITERCNT")) || !in.ReadLine(line)) return;
  FieldReader f(line, 0);
  long long c = 0;
  if (f.Int(c) != FieldReader::Result::kOk) {
    ctx.Fatal("FEHLER: ITERCNT nicht lesbar");
    return;
  }
  double previous = 1e16;
  const std::string_view token = f.Token();
  if (!token.empty() && !ParseResultNumber(token, previous)) previous = 1e16;
  it.file_read = true;
  it.remaining = c;
  it.previous_m0 = previous;
  it.first_run = c == ctx.params.iterations;
}

// σv² = 1/p − a·Qxx·aᵀ lies between 0 and 1/p. Below zero by rounding (relative to 1/p) it is
// taken as 0; further below it is no result of an adjustment and the run fails.
bool CheckResidualVariances(Context& ctx, const char* name) {
  auto& r = ctx.results;
  for (std::size_t i = 0; i < r.residuals.size() && i < r.weights.size(); ++i) {
    double& variance = r.residuals[i].variance;
    if (variance >= 0.0) continue;
    if (r.weights[i] > 0.0 && variance >= -kResultRounding / r.weights[i]) {
      variance = 0.0;
      continue;
    }
    ctx.Fatal(std::string("FEHLER: ") + name + ": Zeile " + std::to_string(i + 1) +
              ": negative Varianz des Residuums " + std::string(Trim(PasReal(variance))));
    return false;
  }
  return true;
}

void WriteIterationState(Context& ctx) {
  const std::string line = std::to_string(ctx.iteration.remaining) + PasReal(ctx.results.m0) + "\n";
  if (!WriteTextFileAtomically(ctx.Resolve("ITERCNT"), line)) ctx.ReportOpenFailure("ITERCNT", errno);
}

}  // namespace

std::vector<PointGroupParameters> PointGroupParametersFrom(const std::vector<UnknownLine>& u, const Kenndat& k) {
  std::vector<PointGroupParameters> groups;
  const int size = k.network_type == kNetGrid ? 4 : 7;
  const long long first = k.unknowns - k.orientations - static_cast<long long>(size) * k.gps_point_groups;
  for (long long g = 0; g < k.gps_point_groups; ++g) {
    const std::size_t at = static_cast<std::size_t>(first + size * g);
    if (first < 0 || at + static_cast<std::size_t>(size) > u.size()) break;
    PointGroupParameters x;
    if (size == 7) {
      x.tx = u[at].increment;      x.q_tx = u[at].cofactor;
      x.ty = u[at + 1].increment;  x.q_ty = u[at + 1].cofactor;
      x.tz = u[at + 2].increment;  x.q_tz = u[at + 2].cofactor;
      x.rx = u[at + 3].increment;  x.q_rx = u[at + 3].cofactor;
      x.ry = u[at + 4].increment;  x.q_ry = u[at + 4].cofactor;
      x.rz = u[at + 5].increment;  x.q_rz = u[at + 5].cofactor;
      x.m = u[at + 6].increment;   x.q_m = u[at + 6].cofactor;
    } else {
      // Shifts and the similarity parameters a, o: scale m = sqrt((1 + a)² + o²) − 1 and
      // rotation α = arctan(o / (1 + a)), with their cofactors propagated from those of a and o.
      x.tx = u[at].increment;      x.q_tx = u[at].cofactor;
      x.ty = u[at + 1].increment;  x.q_ty = u[at + 1].cofactor;
      const double a = u[at + 2].increment, qa = u[at + 2].cofactor;
      const double o = u[at + 3].increment, qo = u[at + 3].cofactor;
      x.m = std::sqrt((1 + a) * (1 + a) + o * o) - 1;
      x.rz = std::atan(o / (1 + a));
      const double s = std::sin(x.rz), c = std::cos(x.rz);
      x.q_m = s * s * qo + c * c * qa;
      x.q_rz = (c * c * c * c * qo + s * s * c * c * qa) / ((1 + a) * (1 + a));
    }
    groups.push_back(x);
  }
  return groups;
}

void StartAdjustmentResults(Context& ctx) {
  auto& r = ctx.results;
  auto& it = ctx.iteration;
  auto& p = ctx.params;
  if (r.loaded) return;  // a second "$NT" changes nothing here
  std::string error;
  if (!ReadKenndat(ctx.Resolve("KENNDAT"), r.kenndat, error)) {
    ctx.Fatal("FEHLER kann KENNDAT nicht lesen");
    return;
  }
  const Kenndat& k = r.kenndat;
  p.network_type = static_cast<int>(k.network_type);
  if (k.datum_kind != 0) p.scale_unknown = 0;
  r.degrees_of_freedom = DegreesOfFreedom(k, p.free_network < 1);

  const char* omega_name = fs::exists(ctx.Resolve("OMEGA")) ? "OMEGA" : "QOMEGA";
  if (!ReadOmega(ctx.Resolve(omega_name), r.omega, error)) {
    ctx.Fatal(std::string("FEHLER kann ") + omega_name + " nicht lesen (" + error + ")");
    return;
  }
  if (r.degrees_of_freedom <= 0) {
    ctx.Fatal("FEHLER: Keine Überbestimmung, Freiheitsgrade f = " + std::to_string(r.degrees_of_freedom));
    return;
  }
  r.m0 = std::sqrt(std::max(r.omega, 0.0) / static_cast<double>(r.degrees_of_freedom));

  const char* residual_name = k.datum_kind != 0 ? "QRESIT.A" : "QRESI.A";
  if (!NeedFile(ctx, residual_name, [&](const fs::path& path, std::string& e) {
        return ReadResiduals(path, k.rows, r.residuals, e);
      })) {
    return;
  }
  if (!NeedFile(ctx, "PMATDAT", [&](const fs::path& path, std::string& e) {
        return ReadDoubles(path, k.rows, true, r.weights, e);
      })) {
    return;
  }
  if (!CheckResidualVariances(ctx, residual_name)) return;
  r.loaded = true;

  ReadIterationState(ctx);
  if (ctx.stop) return;
  if (it.file_read) {
    const double threshold = p.mode == kModeRobust ? 0.5 : 0.01;
    if (std::fabs(it.previous_m0 - r.m0) <= threshold) {
      it.remaining = 0;
      it.gross_error = false;
    } else {
      --it.remaining;
    }
    WriteIterationState(ctx);
  }
  it.real_listing = it.remaining <= 0 || it.remaining >= p.iterations - 1;
  if (it.real_listing) {
    // The listing, the tables and the point lists of this run are written beside the current
    // ones and replace them only when the run ends (CommitOutputs).
    if (!ctx.listing.Create(ctx.outputs.Stage(ctx.listing_path, kRankListing))) {
      ctx.ReportOpenFailure(ctx.listing_argument, errno);
    }
    // A run with the real listing recreates the tables; the final one fills them.
    if (!ctx.new_tables.Build(ctx.work_dir, tables::kAllTables, error)) {
      ctx.Fatal("FEHLER: " + error);
      return;
    }
    if (it.remaining <= 0) {
      if (!ctx.tables.Open(ctx.new_tables, tables::kAdjustmentTables, error)) {
        ctx.Fatal("FEHLER: " + error);
        return;
      }
      // The engine stores the rows on the second core while the listing is written.
      ctx.tables.StoreInBackground();
      ctx.write_rows = true;
    }
  }
  PrepareTests(ctx);
  if (p.mode == kModeRobust) {
    LoadRobustState(ctx);
    if (ctx.stop) return;
  }
  if (k.gps_vectors > 0 && p.mode != kModeRobust) ReadSessionBlocks(ctx);
  if ((p.network_type == kNetGrid || p.network_type == kNetMixedGrid) && k.gps_point_groups > 0) {
    ReadPointGroupParameters(ctx);
  }
  if (p.mode == kModeRobust) {
    TextWriter protocol;
    if (protocol.Append(ctx.Resolve("ITERPROT.LST"))) {
      protocol.WriteLine(it.remaining > 0
                             ? std::to_string(p.iterations - it.remaining) + ".Iteration m0=" + PasStr(r.m0, 10, 4)
                             : "Letzte Iteration m0=" + PasStr(r.m0, 10, 4));
      protocol.Close();
    } else {
      ctx.ReportOpenFailure("ITERPROT.LST", errno);
    }
  }
}

void FinishRun(Context& ctx) {
  auto& it = ctx.iteration;
  auto& r = ctx.results;
  const auto& p = ctx.params;
  if (!r.loaded && !ctx.stop) {
    // No "$NT" record: nothing was adjusted.
    ctx.Fatal("FEHLER: Kein Netztyp ($NT) in der Steuerdatei");
  }
  if (ctx.stop) return;
  if (it.remaining <= 0) it.gross_error = false;
  // Every observation row of the preprocessor must have found its observation here.
  const long long pseudo =
      p.free_network < 1 ? static_cast<long long>(r.kenndat.CoordinatesPerPoint()) * r.kenndat.Points() : 0;
  if (static_cast<long long>(r.next_row) + pseudo != r.kenndat.rows) {
    ctx.Fatal("FEHLER: " + std::to_string(r.next_row) + " Beobachtungen gelesen, " +
              std::to_string(r.kenndat.rows - pseudo) + " in KENNDAT");
    return;
  }
  const std::vector<UnknownLine>* applied = ApplyIncrements(ctx);
  if (applied == nullptr) {
    ctx.stop = true;
    return;
  }
  const std::vector<UnknownLine>& unknowns = *applied;
  if (it.real_listing && IsValidNetworkType(p.network_type)) {
    if (!it.gross_error) WriteControlPointSection(ctx);
    const std::vector<AdjustedPoint> adjusted = WritePointSection(ctx, unknowns);
    WritePointFiles(ctx, adjusted);
    if (!it.gross_error) WritePdPointFile(ctx, adjusted);
    if (!it.gross_error) WriteStatisticsSheet(ctx, unknowns);
    WriteCadastralList(ctx, adjusted);
  }
  WriteNextRunPointLists(ctx);
  WriteRobustFactors(ctx);
  if (ctx.write_rows) {
    std::string error;
    if (!ctx.tables.Commit(error)) {
      // Without its rows the run has no results to put in place: the previous ones stay.
      ctx.Error("FEHLER: " + error);
      ctx.new_tables.Discard();
      ctx.outputs.DiscardUpTo(kRankPointLists);
    }
  }

  if (p.mode == kModeRobust) {
    if (it.gross_error && it.remaining > 0) {
      ctx.exit_code = 2;
    } else if (it.remaining > 0) {
      // No observation was down-weighted, but this run did not write the final listing and
      // tables: one more run with unchanged weights does.
      it.remaining = 0;
      WriteIterationState(ctx);
      ctx.exit_code = 2;
    } else {
      ctx.exit_code = 0;
    }
  } else {
    ctx.exit_code = it.remaining > 0 ? 2 : 0;
  }
}

}  // namespace lota::aus
