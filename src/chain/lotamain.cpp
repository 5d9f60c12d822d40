#include "chain/lotamain.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <Eigen/Dense>

#include "chain/datum_transfer.h"
#include "text/file_names.h"
#include "text/number_format.h"
#include "text/run_clock.h"
#include "records/solver_files.h"
#include "text/text_file.h"
#include "text/version.h"

namespace lota::chain {

namespace fs = std::filesystem;

namespace {

const char* const kResultFiles[] = {"OMEGA",      "QOMEGA", "QRESI.A", "QRESIT.A", "QAUSGABE.A",
                                    "QAUSGABD.A", "RED",    "QLL",     "QDATUM"};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Point names in table order: the new points (NPUNKTE.A), then the connection points (FPUNKTE.A).
std::vector<std::string> PointNames(const fs::path& dir, const Kenndat& k) {
  std::vector<std::string> names;
  for (const char* file : {"NPUNKTE.A", "FPUNKTE.A"}) {
    TextReader r;
    if (!r.Open(ResolveName(dir, file))) return {};
    std::string line;
    std::size_t lines = 0;
    while (r.ReadLine(line)) {
      if (line.empty()) continue;
      std::string name = line.substr(0, 14);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      while (!name.empty() && name.front() == ' ') name.erase(name.begin());
      names.push_back(name);
      ++lines;
    }
    const long long expected = file[0] == 'N' ? k.new_points : k.connection_points;
    if (static_cast<long long>(lines) != expected) return {};
  }
  return names;
}

const char* CoordinateName(const Kenndat& k, int c) {
  switch (k.network_type) {
    case 1: return "Höhe";
    case 4: return c == 0 ? "Breite" : "Länge";
    case 6:
    case 7: return c == 0 ? "X" : c == 1 ? "Y" : "Z";
    case 50: return c == 0 ? "Breite" : c == 1 ? "Länge" : "Höhe";
    default: return c == 0 ? "Hochwert" : c == 1 ? "Rechtswert" : "Höhe";
  }
}

class Listing {
 public:
  void Line(const std::string& s = {}) { lines_.push_back(s); }
  void Value(const std::string& label, const std::string& value) {
    std::string l = label;
    while (l.size() < 44) l.push_back(' ');
    lines_.push_back(l + value);
  }
  std::vector<std::string>& Lines() { return lines_; }

 private:
  std::vector<std::string> lines_;
};

std::string Int(long long v, int w = 12) { return PasStr(v, w); }
std::string Sec(double s) { return PasStr(s, 10, 3) + " s"; }

// The datum unknowns to hold: those of ABHGNUM when the null-space columns can be fixed through
// them (the d × d block of NULRAUM at those unknowns is regular), else d coordinate unknowns
// chosen by a pivoted QR decomposition of the null-space columns.
std::vector<int> ChooseDatumUnknowns(const Kenndat& k, const DatumFiles& datum, bool& replaced) {
  const int d = datum.columns;
  const auto u = static_cast<std::size_t>(k.unknowns);
  // Scale the columns to unit length over the coordinates so that the test does not depend on
  // the units.
  const std::size_t coords =
      std::min<std::size_t>(u, static_cast<std::size_t>(k.CoordinatesPerPoint() * k.Points()));
  Eigen::MatrixXd gt(d, static_cast<Eigen::Index>(coords));
  for (int c = 0; c < d; ++c) {
    double norm = 0;
    for (std::size_t i = 0; i < coords; ++i) norm += std::pow(datum.nulraum[c * u + i], 2);
    norm = norm > 0 ? std::sqrt(norm) : 1.0;
    for (std::size_t i = 0; i < coords; ++i) gt(c, static_cast<Eigen::Index>(i)) = datum.nulraum[c * u + i] / norm;
  }
  auto regular = [&](const std::vector<int>& f) {
    Eigen::MatrixXd g(d, d);
    for (int a = 0; a < d; ++a) {
      if (f[a] < 1 || static_cast<std::size_t>(f[a]) > coords) return false;
      for (int c = 0; c < d; ++c) g(a, c) = gt(c, f[a] - 1);
    }
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(g);
    const auto& s = svd.singularValues();
    return s(d - 1) > 1e-6 * std::max(s(0), 1e-300) && s(d - 1) > 1e-9;
  };
  replaced = false;
  if (regular(datum.unknowns)) return datum.unknowns;
  replaced = true;
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(gt);
  std::vector<int> f;
  for (int a = 0; a < d; ++a) f.push_back(static_cast<int>(qr.colsPermutation().indices()(a)) + 1);
  std::sort(f.begin(), f.end());
  return f;
}

struct Failure {
  std::string message;
};

}  // namespace

Ordering OrderingFromEnvironment() {
  const char* e = std::getenv("LOTA_ORDERING");
  if (!e) return Ordering::kAuto;
  const std::string s(e);
  if (s == "amd") return Ordering::kAmd;
  if (s == "metis") return Ordering::kMetis;
  if (s == "nesdis") return Ordering::kNesdis;
  if (s == "points") return Ordering::kBlockMetis;
  return Ordering::kAuto;
}

std::string DescribeUnknown(const fs::path& dir, const Kenndat& k, long long u) {
  const long long dim = k.CoordinatesPerPoint();
  const long long coords = dim * k.Points();
  std::string text = "Unbekannte " + std::to_string(u);
  if (u >= 1 && u <= coords) {
    const long long point = (u - 1) / dim;
    const int c = static_cast<int>((u - 1) % dim);
    const auto names = PointNames(dir, k);
    text += " (" + std::string(CoordinateName(k, c)) + " von Punkt ";
    if (static_cast<long long>(names.size()) > point) {
      text += names[static_cast<std::size_t>(point)] + ", ";
    }
    text += std::to_string(point + 1) + ". Punkt der Punkttabelle, " +
            (point < k.new_points ? "Neupunkt" : "Anschlußpunkt") + ")";
  } else if (u > k.unknowns - k.orientations) {
    text += " (Orientierungsunbekannte " + std::to_string(u - (k.unknowns - k.orientations)) + ")";
  } else if (k.gps_point_groups > 0 && u >= k.FirstPointGroupUnknown()) {
    const long long g = (u - k.FirstPointGroupUnknown()) / k.UnknownsPerPointGroup();
    text += " (Transformationsparameter der GPS-Punktgruppe " + std::to_string(g + 1) + ")";
  } else {
    text += " (Zusatzunbekannte: Maßstab, Additionskonstante oder GPS-Gruppenparameter)";
  }
  return text;
}

namespace {

// What one run of the solver reads, and the numbering it solves in.
struct Problem {
  SolverInput in;
  DatumFiles datum;
  bool free_network = false;
  bool write_red = false;    // RED and QLL of the GPS sessions (not in the robust mode)
  std::vector<int> reduced;  // 0-based unknown → reduced index, −1 for a held datum unknown
  int n = 0;                 // number of reduced unknowns
};

// What one run of the solver writes.
struct Results {
  std::vector<double> x;  // increments of all unknowns, 0 for the held ones
  std::vector<ResidualLine> res;
  double omega = 0.0;
  std::vector<UnknownLine> unk;
  std::vector<double> red, qll;  // the session matrices one after the other, row by row
  DatumTransfer transfer;        // free networks only
};

// Seconds of the steps that the normal equations do not time themselves.
struct RunTimes {
  double read = 0, residuals = 0, variances = 0, write = 0;
};

// Results of an earlier run must not survive a failure of this one.
void RemoveEarlierResults(const fs::path& dir) {
  for (const char* f : kResultFiles) {
    const fs::path p = ResolveName(dir, f);
    std::error_code ec;
    fs::remove(p, ec);
    if (fs::exists(p, ec)) throw Failure{std::string(f) + ": alte Ergebnisdatei nicht löschbar"};
  }
}

// The solver input and, when NFREI.A marks the network as free, its datum files. `seconds` is
// the time spent on the solver input.
Problem ReadProblem(const fs::path& dir, double& seconds) {
  const auto t0 = std::chrono::steady_clock::now();
  Problem pb;
  std::string error;
  if (!ReadSolverInput(dir, pb.in, error)) throw Failure{error};
  const Kenndat& k = pb.in.kenndat;
  // Everything sized by the unknowns comes after this check: an unknown beyond the largest one the
  // rows use could only make the normal matrix singular, and a damaged KENNDAT would otherwise
  // cost memory and time in proportion to its count before failing.
  std::int32_t largest = 0;
  for (const std::int32_t u : pb.in.xmatdat.unknown) largest = std::max(largest, u);
  if (k.unknowns > largest) {
    throw Failure{"KENNDAT nennt " + std::to_string(k.unknowns) + " Unbekannte, die Zeilen von XMATDAT nutzen nur " +
                  (largest > 0 ? "die Unbekannten 1 bis " + std::to_string(largest) : std::string("keine"))};
  }
  seconds = Seconds(t0);

  pb.free_network = fs::exists(ResolveName(dir, "NFREI.A"));
  if (pb.free_network) {
    if (!ReadDatumFiles(dir, k, pb.datum, error)) throw Failure{error};
  } else if (k.datum_kind != 0) {
    throw Failure{"NFREI.A fehlt, KENNDAT Zeile 3 nennt den Datumsdefekt " +
                  std::to_string(k.datum_kind)};
  }
  pb.write_red = k.gps_vectors > 0 && k.mode != 0;
  return pb;
}

void ListProblemSize(Listing& lst, const SolverInput& in, int threads) {
  const Kenndat& k = in.kenndat;
  lst.Value("Netztyp:", Int(k.network_type));
  lst.Value("Berechnungsart:", Int(k.mode));
  lst.Value("Unbekannte:", Int(k.unknowns));
  lst.Value("  davon Orientierungsunbekannte:", Int(k.orientations));
  lst.Value("Beobachtungsgleichungen:", Int(k.rows));
  lst.Value("  davon GPS-Sessions:", Int(static_cast<long long>(in.sessions.size())));
  lst.Value("Nicht-Null-Elemente der Designmatrix:",
            Int(static_cast<long long>(in.xmatdat.unknown.size())));
  lst.Value("Rechenkerne (CHOLMOD, OpenBLAS):", Int(threads));
}

// Holds the datum unknowns of a free network (and lists them) and numbers the other unknowns
// 0, 1, … in their order: the reduced system.
void NumberReducedUnknowns(Problem& pb, Listing& lst) {
  const Kenndat& k = pb.in.kenndat;
  std::vector<int> fixed;
  if (pb.free_network) {
    bool replaced = false;
    fixed = ChooseDatumUnknowns(k, pb.datum, replaced);
    std::string list;
    for (int f : fixed) {
      list += ' ';
      list += std::to_string(f);
    }
    lst.Value("Datumsdefekt:", Int(pb.datum.kind));
    lst.Line("Freies Netz: festgehaltene Datumsunbekannte" + list +
             (replaced ? " (statt ABHGNUM, deren Nullraumblock singulär ist)" : " (ABHGNUM)"));
  }
  pb.reduced.assign(static_cast<std::size_t>(k.unknowns), 0);
  for (int f : fixed) pb.reduced[static_cast<std::size_t>(f - 1)] = -1;
  pb.n = 0;
  for (auto& r : pb.reduced) {
    if (r == 0) r = pb.n++;
  }
}

// Cliques: the unknowns of every GPS session, so that its full Qxx block lies in the factor,
// and the coordinates of every point, for the cofactors of its error ellipse.
std::vector<std::vector<int>> PatternCliques(const Problem& pb) {
  const Kenndat& k = pb.in.kenndat;
  const auto& reduced = pb.reduced;
  std::vector<std::vector<int>> cliques;
  for (long long i = 0; i < k.unknowns; ++i) {
    const long long partner = CoordinatePartner(k, i);
    // Each pair once: with two coordinates per point the partners point at each other.
    if (partner < 0 || (partner < i && CoordinatePartner(k, partner) == i)) continue;
    const int a = reduced[static_cast<std::size_t>(i)], b = reduced[static_cast<std::size_t>(partner)];
    if (a >= 0 && b >= 0) cliques.push_back({std::min(a, b), std::max(a, b)});
  }
  if (!pb.write_red) return cliques;
  for (const auto& s : pb.in.sessions) {
    std::vector<int> c;
    for (const DesignRows* rows : {&pb.in.xmatdat, &pb.in.xmatbin}) {
      for (auto e = rows->start[s.first_row]; e < rows->start[s.first_row + s.size]; ++e) {
        const int j = reduced[static_cast<std::size_t>(rows->unknown[e] - 1)];
        if (j >= 0) c.push_back(j);
      }
    }
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
    cliques.push_back(std::move(c));
  }
  return cliques;
}

// The blocks of unknowns for the ordering, by reduced index: the coordinates of a point form a
// block (numbered by the point), and an additional unknown whose every row carries coordinates of
// one and the same point (the orientation of a direction set: its station) joins that point's
// block. Any other additional unknown (a scale, a group parameter) is a block of its own.
std::vector<int> OrderingBlocks(const Problem& pb) {
  const Kenndat& k = pb.in.kenndat;
  const DesignRows& rows = pb.in.xmatdat;
  const long long dim = k.CoordinatesPerPoint();
  const long long coords = std::min(dim * k.Points(), k.unknowns);
  // For each additional unknown the points that all its rows so far have in common, at most
  // kCandidates of them (only those of its first row can be common to all).
  constexpr int kCandidates = 4;
  struct Common {
    int count = -1;  // -1: no row yet
    long long point[kCandidates];
  };
  std::vector<Common> common(static_cast<std::size_t>(k.unknowns - coords));
  std::vector<long long> points;
  for (std::int64_t r = 0; r < rows.Rows(); ++r) {
    points.clear();
    bool additional = false;
    for (auto e = rows.start[r]; e < rows.start[r + 1]; ++e) {
      const long long u = rows.unknown[e] - 1;
      if (u >= coords) {
        additional = true;
      } else if (std::find(points.begin(), points.end(), u / dim) == points.end()) {
        points.push_back(u / dim);
      }
    }
    if (!additional) continue;
    for (auto e = rows.start[r]; e < rows.start[r + 1]; ++e) {
      const long long u = rows.unknown[e] - 1;
      if (u < coords) continue;
      Common& c = common[static_cast<std::size_t>(u - coords)];
      if (c.count < 0) {
        c.count = 0;
        for (std::size_t i = 0; i < points.size() && c.count < kCandidates; ++i) c.point[c.count++] = points[i];
      } else {
        int kept = 0;
        for (int i = 0; i < c.count; ++i) {
          if (std::find(points.begin(), points.end(), c.point[i]) != points.end()) c.point[kept++] = c.point[i];
        }
        c.count = kept;
      }
    }
  }
  std::vector<int> blocks(static_cast<std::size_t>(pb.n), -1);
  for (long long u = 0; u < k.unknowns; ++u) {
    const int j = pb.reduced[static_cast<std::size_t>(u)];
    if (j < 0) continue;
    if (u < coords) {
      blocks[static_cast<std::size_t>(j)] = static_cast<int>(u / dim);
    } else {
      const Common& c = common[static_cast<std::size_t>(u - coords)];
      if (c.count > 0) blocks[static_cast<std::size_t>(j)] = static_cast<int>(c.point[0]);
    }
  }
  return blocks;
}

// The message for a normal matrix that breaks down at the reduced unknown `singular`.
std::string SingularMessage(const fs::path& dir, const Problem& pb, int singular) {
  long long u = 0;
  for (std::size_t i = 0; i < pb.reduced.size(); ++i) {
    if (pb.reduced[i] == singular) u = static_cast<long long>(i) + 1;
  }
  std::string error = "Normalgleichungsmatrix singulär bei " + DescribeUnknown(dir, pb.in.kenndat, u);
  if (!pb.free_network) {
    error += "; das Netz ist dort nicht bestimmt (fehlende Beobachtungen oder ein freies "
             "Netz ohne NFREI.A)";
  }
  return error;
}

// Assembles N and b of the reduced system and factorises N, listing the sizes on the way.
void FactoriseNormalEquations(const fs::path& dir, const SolverOptions& options, const Problem& pb,
                              SparseNormalEquations& ne, Listing& lst) {
  std::string error;
  if (!ne.Assemble(pb.in.xmatdat, pb.in.pmatdat, pb.in.ymatdat, pb.reduced, pb.n, PatternCliques(pb),
                   error)) {
    throw Failure{error};
  }
  lst.Value("Nicht-Null-Elemente der Normalgleichungsmatrix:", Int(ne.NormalNonZeros()));
  int singular = -1;
  const bool blocks = options.ordering == Ordering::kBlockMetis ||
                      (options.ordering == Ordering::kAuto && pb.n >= kBlockOrderingFrom);
  if (!ne.Factorise(options.ordering, blocks ? OrderingBlocks(pb) : std::vector<int>{}, singular, error)) {
    if (singular >= 0) error = SingularMessage(dir, pb, singular);
    throw Failure{error};
  }
  lst.Value("Ordnung:", ne.OrderingName());
  lst.Value("Nicht-Null-Elemente des Faktors:", Int(static_cast<long long>(ne.FactorNonZeros())));
  lst.Value("Kleinstes Verhältnis Pivot / Diagonale:", PasReal(ne.MinPivotRatio()));
}

// The increments of all unknowns (0 for the held ones).
std::vector<double> SolveIncrements(SparseNormalEquations& ne, const Problem& pb) {
  std::string error;
  std::vector<double> xr;
  if (!ne.SolveNormalEquations(pb.in.xmatdat, pb.in.pmatdat, pb.reduced, xr, error)) throw Failure{error};
  std::vector<double> x(static_cast<std::size_t>(pb.in.kenndat.unknowns), 0.0);
  for (std::size_t i = 0; i < pb.reduced.size(); ++i) {
    if (pb.reduced[i] >= 0) x[i] = xr[static_cast<std::size_t>(pb.reduced[i])];
  }
  return x;
}

// The part of the datum transfer that needs the factor: the increments and Q Bᵀ, the columns
// of BMATDAT solved with N (0 at the held unknowns).
DatumTransfer DatumTransferOfSolution(SparseNormalEquations& ne, const Problem& pb,
                                      const std::vector<double>& x) {
  const auto& reduced = pb.reduced;
  const int n = pb.n;
  const int d = pb.datum.columns;
  std::vector<double> rhs(static_cast<std::size_t>(n) * d);
  for (int c = 0; c < d; ++c) {
    for (std::size_t i = 0; i < reduced.size(); ++i) {
      if (reduced[i] >= 0) {
        rhs[static_cast<std::size_t>(c) * n + reduced[i]] = pb.datum.bmatdat[c * reduced.size() + i];
      }
    }
  }
  std::vector<double> qb;
  std::string error;
  if (!ne.Solve(rhs, d, qb, error)) throw Failure{error};
  DatumTransfer transfer;
  transfer.unknowns = pb.in.kenndat.unknowns;
  transfer.columns = d;
  transfer.increment = x;
  transfer.q_b.assign(reduced.size() * d, 0.0);
  for (int c = 0; c < d; ++c) {
    for (std::size_t i = 0; i < reduced.size(); ++i) {
      if (reduced[i] >= 0) transfer.q_b[c * reduced.size() + i] = qb[static_cast<std::size_t>(c) * n + reduced[i]];
    }
  }
  return transfer;
}

// v = A x − l of every row, and Ω = Σ p v².
void ComputeResiduals(const SolverInput& in, const std::vector<double>& x, Results& r) {
  const std::int64_t m = in.kenndat.rows;
  r.res.assign(static_cast<std::size_t>(m), ResidualLine{});
  r.omega = 0.0;
  for (std::int64_t row = 0; row < m; ++row) {
    double ax = 0.0;
    for (auto e = in.xmatdat.start[row]; e < in.xmatdat.start[row + 1]; ++e) {
      ax += in.xmatdat.coefficient[e] * x[static_cast<std::size_t>(in.xmatdat.unknown[e] - 1)];
    }
    const double v = ax - in.ymatdat[row];
    r.res[row].residual = v;
    r.omega += in.pmatdat[row] * v * v;
  }
}

// Qxx(i, j) of 0-based unknowns, read from the selected inverse; 0 at a held unknown.
class Cofactors {
 public:
  Cofactors(const SparseNormalEquations& ne, const std::vector<int>& reduced)
      : ne_(ne), reduced_(reduced) {}
  double operator()(int i, int j) const {
    const int a = reduced_[static_cast<std::size_t>(i)], b = reduced_[static_cast<std::size_t>(j)];
    if (a < 0 || b < 0) return 0.0;
    const double v = ne_.Inverse(a, b);
    if (std::isnan(v)) throw Failure{"Element der inversen Normalgleichungsmatrix fehlt im Muster"};
    return v;
  }

 private:
  const SparseNormalEquations& ne_;
  const std::vector<int>& reduced_;
};

// σv² = 1/p − a Qxx aᵀ of every row; a negative value from rounding becomes 0.
void ComputeResidualVariances(const SolverInput& in, const SparseNormalEquations& ne,
                              const std::vector<int>& reduced, std::vector<ResidualLine>& res) {
  const std::int64_t m = in.kenndat.rows;
  std::vector<int> index;
  for (std::int64_t r = 0; r < m; ++r) {
    const auto b = in.xmatdat.start[r], e = in.xmatdat.start[r + 1];
    index.clear();
    for (auto i = b; i < e; ++i) index.push_back(reduced[static_cast<std::size_t>(in.xmatdat.unknown[i] - 1)]);
    const double aqa = ne.QuadraticForm(index, std::span<const double>(in.xmatdat.coefficient).subspan(
                                                   static_cast<std::size_t>(b), static_cast<std::size_t>(e - b)));
    if (std::isnan(aqa)) throw Failure{"Element der inversen Normalgleichungsmatrix fehlt im Muster"};
    const double s2 = 1.0 / in.pmatdat[r] - aqa;
    res[r].variance = s2 > 0.0 ? s2 : 0.0;
  }
}

// The lines of QAUSGABE.A: increment, cofactor and the cofactor with the coordinate partner.
std::vector<UnknownLine> UnknownLines(const Kenndat& k, const std::vector<double>& x, const Cofactors& q) {
  std::vector<UnknownLine> unk(static_cast<std::size_t>(k.ResultUnknowns()));
  for (std::size_t i = 0; i < unk.size(); ++i) {
    const double c = q(static_cast<int>(i), static_cast<int>(i));
    const long long partner = CoordinatePartner(k, static_cast<long long>(i));
    const double cross = partner >= 0 ? q(static_cast<int>(i), static_cast<int>(partner)) : 0.0;
    unk[i] = UnknownLine{x[i], c, cross};
  }
  return unk;
}

// The cofactors the datum transfer needs: the diagonal of Qxx and the coordinate-partner terms.
void AddTransferCofactors(const Kenndat& k, const Cofactors& q, std::size_t unknowns,
                          DatumTransfer& transfer) {
  transfer.diagonal.resize(unknowns);
  transfer.cross.assign(unknowns, 0.0);
  for (std::size_t i = 0; i < unknowns; ++i) {
    transfer.diagonal[i] = q(static_cast<int>(i), static_cast<int>(i));
    const long long partner = CoordinatePartner(k, static_cast<long long>(i));
    if (partner >= 0) transfer.cross[i] = q(static_cast<int>(i), static_cast<int>(partner));
  }
}

// The 0-based unknowns of a session's XMATBIN rows, ascending and each once.
std::vector<int> SessionUnknowns(const DesignRows& rows, const GpsSession& s) {
  std::vector<int> us;
  for (auto e = rows.start[s.first_row]; e < rows.start[s.first_row + s.size]; ++e) {
    us.push_back(rows.unknown[e] - 1);
  }
  std::sort(us.begin(), us.end());
  us.erase(std::unique(us.begin(), us.end()), us.end());
  return us;
}

// The session's design block over the unknowns `us` (columns in that order).
Eigen::MatrixXd SessionDesign(const DesignRows& rows, const GpsSession& s, const std::vector<int>& us) {
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(s.size, static_cast<Eigen::Index>(us.size()));
  for (int r = 0; r < s.size; ++r) {
    for (auto e = rows.start[s.first_row + r]; e < rows.start[s.first_row + r + 1]; ++e) {
      const int col = static_cast<int>(std::lower_bound(us.begin(), us.end(), rows.unknown[e] - 1) - us.begin());
      a(r, col) += rows.coefficient[e];
    }
  }
  return a;
}

// The session's weight matrix from PMATBIN, symmetrised.
Eigen::MatrixXd SessionWeights(const WeightEntries& pmatbin, const GpsSession& s) {
  Eigen::MatrixXd p(s.size, s.size);
  for (int r = 0; r < s.size; ++r) {
    const double* w = pmatbin.value.data() + pmatbin.start[s.first_entry + r];
    for (int c = 0; c < s.size; ++c) p(r, c) = w[c];
  }
  // Into a new matrix: evaluated in place, the upper triangle would average with the already
  // averaged lower one and stay unsymmetric.
  return (0.5 * (p + p.transpose())).eval();
}

// RED = Qvv P = (P⁻¹ − A Qxx Aᵀ) P and QLL = A Qxx Aᵀ of one session in its original components
// (XMATBIN, PMATBIN), appended row by row.
void AppendSessionMatrices(const SolverInput& in, const GpsSession& s, const Cofactors& q,
                           std::vector<double>& red, std::vector<double>& qll) {
  const std::vector<int> us = SessionUnknowns(in.xmatbin, s);
  const int nu = static_cast<int>(us.size());
  const Eigen::MatrixXd a = SessionDesign(in.xmatbin, s, us);
  Eigen::MatrixXd qs(nu, nu);
  for (int i = 0; i < nu; ++i) {
    for (int j = 0; j <= i; ++j) qs(i, j) = qs(j, i) = q(us[i], us[j]);
  }
  const Eigen::MatrixXd p = SessionWeights(in.pmatbin, s);
  Eigen::LLT<Eigen::MatrixXd> llt(p);
  if (llt.info() != Eigen::Success) {
    throw Failure{"PMATBIN: Gewichtsmatrix der Session ab Zeile " +
                  std::to_string(s.first_row + 1) + " ist nicht positiv definit"};
  }
  const Eigen::MatrixXd c = llt.solve(Eigen::MatrixXd::Identity(s.size, s.size));
  const Eigen::MatrixXd ql = a * qs * a.transpose();
  const Eigen::MatrixXd rd = (c - ql) * p;
  for (int r = 0; r < s.size; ++r) {
    for (int cc = 0; cc < s.size; ++cc) {
      red.push_back(rd(r, cc));
      qll.push_back(ql(r, cc));
    }
  }
}

// Nothing that is not a number may reach the result files.
void CheckFinite(const Results& r) {
  if (!std::isfinite(r.omega)) throw Failure{"Omega ist keine endliche Zahl"};
  for (std::size_t i = 0; i < r.res.size(); ++i) {
    if (!std::isfinite(r.res[i].residual) || !std::isfinite(r.res[i].variance)) {
      throw Failure{"Verbesserung oder Varianz der Zeile " + std::to_string(i + 1) +
                    " ist keine endliche Zahl"};
    }
  }
  for (std::size_t i = 0; i < r.unk.size(); ++i) {
    if (!std::isfinite(r.unk[i].increment) || !std::isfinite(r.unk[i].cofactor)) {
      throw Failure{"Zuschlag oder Kofaktor der Unbekannten " + std::to_string(i + 1) +
                    " ist keine endliche Zahl"};
    }
  }
}

// Writes the result files, OMEGA last; every file tried is noted in `written` so that a failure
// removes them all.
void WriteResultFiles(const fs::path& dir, const Problem& pb, const Results& r,
                      std::vector<fs::path>& written) {
  auto write = [&](const char* name, bool ok) {
    written.push_back(dir / name);
    if (!ok) throw Failure{std::string(name) + ": kann nicht geschrieben werden"};
  };
  write("QRESI.A", WriteResiduals(dir / "QRESI.A", r.res));
  write("QAUSGABE.A", WriteUnknowns(dir / "QAUSGABE.A", r.unk));
  if (pb.write_red) {
    write("RED", WriteSessionMatrices(dir / "RED", r.red));
    write("QLL", WriteSessionMatrices(dir / "QLL", r.qll));
  }
  if (pb.free_network) write("QDATUM", WriteDatumTransfer(dir / "QDATUM", r.transfer));
  write("OMEGA", WriteOmega(dir / "OMEGA", r.omega));
}

void ListTimesAndResult(Listing& lst, const StepTimes& st, const RunTimes& times, double total,
                        const Problem& pb, double omega) {
  lst.Line();
  lst.Line("Rechenzeiten:");
  lst.Value("  Dateien lesen:", Sec(times.read));
  lst.Value("  Normalgleichungen aufstellen:", Sec(st.assemble));
  lst.Value("  Ordnung und symbolische Analyse:", Sec(st.analyse));
  lst.Value("  Cholesky-Zerlegung (supernodal):", Sec(st.factorise));
  lst.Value("  Lösung mit Nachiteration:", Sec(st.solve));
  lst.Value("  Verbesserungen und Omega:", Sec(times.residuals));
  lst.Value("  Selektive Inversion:", Sec(st.inverse));
  lst.Value("  Varianzen der Verbesserungen:", Sec(times.variances));
  lst.Value("  Ergebnisdateien schreiben:", Sec(times.write));
  lst.Value("  gesamt:", Sec(total));
  lst.Line();
  lst.Value("Omega (vTPv):", PasReal(omega));
  std::string files = "OMEGA, QRESI.A, QAUSGABE.A";
  if (pb.write_red) files += ", RED, QLL";
  if (pb.free_network) files += ", QDATUM";
  lst.Line("Ergebnisdateien: " + files);
  lst.Line("Ausgleichung erfolgreich beendet.");
}

// The adjustment from the input files to the result files; throws Failure (or bad_alloc) when a
// step fails. The listing grows step by step, so a failure shows how far the run came.
void Adjust(const fs::path& dir, const SolverOptions& options, std::chrono::steady_clock::time_point t_start,
            Listing& lst, std::vector<fs::path>& written) {
  RemoveEarlierResults(dir);
  const int threads = SetComputeThreads();
  ReserveBlasWorkspace();
  RunTimes times;
  Problem pb = ReadProblem(dir, times.read);
  const Kenndat& k = pb.in.kenndat;
  ListProblemSize(lst, pb.in, threads);
  NumberReducedUnknowns(pb, lst);

  SparseNormalEquations ne;
  FactoriseNormalEquations(dir, options, pb, ne, lst);
  Results r;
  r.x = SolveIncrements(ne, pb);
  if (pb.free_network) r.transfer = DatumTransferOfSolution(ne, pb, r.x);
  auto t0 = std::chrono::steady_clock::now();
  ComputeResiduals(pb.in, r.x, r);
  times.residuals = Seconds(t0);

  std::string error;
  if (!ne.SelectedInverse(error)) throw Failure{error};
  const Cofactors q(ne, pb.reduced);
  t0 = std::chrono::steady_clock::now();
  ComputeResidualVariances(pb.in, ne, pb.reduced, r.res);
  times.variances = Seconds(t0);
  r.unk = UnknownLines(k, r.x, q);
  if (pb.free_network) AddTransferCofactors(k, q, pb.reduced.size(), r.transfer);
  if (pb.write_red) {
    for (const auto& s : pb.in.sessions) AppendSessionMatrices(pb.in, s, q, r.red, r.qll);
  }
  CheckFinite(r);

  t0 = std::chrono::steady_clock::now();
  WriteResultFiles(dir, pb, r, written);
  times.write = Seconds(t0);
  ListTimesAndResult(lst, ne.Times(), times, Seconds(t_start), pb, r.omega);
}

}  // namespace

int RunLotamain(const fs::path& dir, const SolverOptions& options,
                std::vector<std::string>* listing_out) {
  const auto t_start = std::chrono::steady_clock::now();
  Listing lst;
  const RunClock clock = RunClock::Now();
  lst.Line("LOTAMAIN " + std::string(kVersionText) + "  Ausgleichung nach kleinsten Quadraten  " +
           clock.date + " " + PasStr(clock.time, 5, 2));
  lst.Line();
  std::vector<fs::path> written;
  int exit_code = 0;
  try {
    Adjust(dir, options, t_start, lst, written);
  } catch (const Failure& f) {
    exit_code = 1;
    lst.Line();
    lst.Line("FEHLER: " + f.message);
  } catch (const std::bad_alloc&) {
    exit_code = 1;
    lst.Line();
    lst.Line("FEHLER: zu wenig Speicher");
  } catch (const std::exception& e) {
    exit_code = 1;
    lst.Line();
    lst.Line(std::string("FEHLER: ") + e.what());
  }
  if (exit_code != 0) {
    for (const auto& p : written) std::remove(p.c_str());
    lst.Line("Keine Ergebnisdateien geschrieben.");
  }
  std::string text;
  for (const auto& l : lst.Lines()) text += l + "\n";
  if (!WriteTextFileAtomically(dir / "LOTAMAIN.LST", text) && exit_code == 0) exit_code = 1;
  if (listing_out) *listing_out = lst.Lines();
  return exit_code;
}

}  // namespace lota::chain
