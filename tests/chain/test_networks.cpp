/*
 * Builds small synthetic adjustment systems (height, position, mixed with GPS, free GPS) as lists
 * of TestRow, writes them into the solver's input files, and solves them densely with Eigen for
 * reference values. The builders add rows through AddDirection, AddDistance, AddPseudo and
 * AddSession, then call FinishCounts so that the row count in KENNDAT matches the rows. Fixed
 * networks are held by pseudo rows with weights from 1e-32 to 1e20. Free networks carry a datum
 * kind, ABHGNUM and the null-space columns g and b. WriteSystem turns a system into KENNDAT, the
 * row files, the datum files and the point lists. DenseReference solves the same rows from the
 * normal matrix, bordered by the datum columns when the network is free.
 */
#include "test_networks.h"

#include <cmath>
#include <map>
#include <random>
#include <stdexcept>

#include "text/text_file.h"

namespace lota::chain_testing {

namespace {

// The value is 200/π.
constexpr double kRho = 63.661977236758134305;  // gon per radian

struct Pt {
  double n, e, h;
};

// Points lie in a 1000 m square with northings from 5500000 and eastings from 3500000, at heights
// from 100 to 300.
std::vector<Pt> Points(int count, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(0.0, 1000.0), h(100.0, 300.0);
  std::vector<Pt> p;
  for (int i = 0; i < count; ++i) p.push_back({5500000.0 + d(gen), 3500000.0 + d(gen), h(gen)});
  return p;
}

// Design row of a direction from station s to target t (unknowns: N, E per point with `dim`
// unknowns per point, orientation unknown o).
void AddDirection(TestSystem& sys, const std::vector<Pt>& pts, int dim, int s, int t, int o,
                  std::mt19937& gen) {
  const double dn = pts[t].n - pts[s].n, de = pts[t].e - pts[s].e, s2 = dn * dn + de * de;
  // These are the derivatives, in gon, of the direction by the target's N and E; the station gets
  // them negated. For a target 100 m due north, cn = 0 and ce = ρ/100 ≈ 0.637 gon per metre.
  const double cn = -kRho * de / s2, ce = kRho * dn / s2;
  TestRow r;
  // Unknowns count from 1. Point i has N at dim·i+1 and E at dim·i+2, so the same builder serves 2
  // or 3 unknowns per point.
  r.u = {dim * s + 1, dim * s + 2, dim * t + 1, dim * t + 2, o};
  r.a = {-cn, -ce, cn, ce, -1.0};
  std::normal_distribution<double> noise(0.0, 0.0005);
  r.l = noise(gen);
  // σ is 0.0003 gon plus 2 mm across the sight, turned into gon. At 200 m that gives 0.00094 gon
  // and p ≈ 1.1e6.
  r.p = 1.0 / std::pow(0.0003 + 0.002 / std::sqrt(s2) * kRho, 2);
  sys.rows.push_back(r);
}

void AddDistance(TestSystem& sys, const std::vector<Pt>& pts, int dim, int s, int t, int scale,
                 int addc, double addc_coefficient, std::mt19937& gen) {
  const double dn = pts[t].n - pts[s].n, de = pts[t].e - pts[s].e, len = std::hypot(dn, de);
  TestRow r;
  r.u = {dim * s + 1, dim * s + 2, dim * t + 1, dim * t + 2};
  r.a = {-dn / len, -de / len, dn / len, de / len};
  if (scale > 0) {
    r.u.push_back(scale);
    // The scale unknown's coefficient is −len, and the constant's coefficient comes from the
    // caller; a coefficient of 0 puts the row in another accuracy group.
    r.a.push_back(-len);
  }
  if (addc > 0) {
    r.u.push_back(addc);
    r.a.push_back(addc_coefficient);
  }
  std::normal_distribution<double> noise(0.0, 0.003);
  r.l = noise(gen);
  // σ is 2 mm plus 2 ppm of the length.
  r.p = 1.0 / std::pow(0.002 + 2e-6 * len, 2);
  sys.rows.push_back(r);
}

// The row says the unknown is 0. Weight 1e-32 leaves the unknown practically free, and 1e20
// practically fixes it.
void AddPseudo(TestSystem& sys, int unknown, double p) {
  TestRow r;
  r.u = {unknown};
  r.a = {1.0};
  r.l = 0.0;
  r.p = p;
  sys.rows.push_back(r);
}

// A GPS session over `vectors` (pairs of points): rows of the three components of every vector
// with coefficients `coef(point)` (3 × 3, row per component) for the end point and negated for
// the start point, plus the vector-group unknowns when `group` > 0 (the first of four).
void AddSession(TestSystem& sys, const std::vector<std::pair<int, int>>& vectors, int dim,
                const std::vector<Eigen::Matrix3d>& coef, int group, int mode, std::mt19937& gen) {
  const int q = 3 * static_cast<int>(vectors.size());
  // Dense over all unknowns; each row is cut down to its nonzero entries further below.
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(q, sys.k.unknowns);
  Eigen::VectorXd l(q);
  std::normal_distribution<double> noise(0.0, 0.004);
  for (int v = 0; v < static_cast<int>(vectors.size()); ++v) {
    const auto [p1, p2] = vectors[v];
    const double dx = 300.0 + 100 * v, dy = -200.0 + 50 * v, dz = 150.0 - 30 * v;
    for (int c = 0; c < 3; ++c) {
      const int r = 3 * v + c;
      for (int j = 0; j < 3; ++j) {
        a(r, dim * p2 + j) += coef[p2](c, j);
        a(r, dim * p1 + j) -= coef[p1](c, j);
      }
      if (group > 0) {
        // Coefficients of the four vector-group unknowns, built from the synthetic components dx,
        // dy and dz and scaled by 1e-3.
        const double rowc[3][4] = {{0, dz, -dy, -dx}, {-dz, 0, dx, -dy}, {dy, -dx, 0, -dz}};
        for (int j = 0; j < 4; ++j) a(r, group - 1 + j) = rowc[c][j] * 1e-3;
      }
      l(r) = noise(gen);
    }
  }
  // Covariance: σ 3 mm plus correlation between the components and the vectors.
  Eigen::MatrixXd f = Eigen::MatrixXd::Random(q, q) * 0.3;
  Eigen::MatrixXd cov = (f * f.transpose() + Eigen::MatrixXd::Identity(q, q)) * 9e-6;
  Eigen::MatrixXd p = cov.inverse();
  // Symmetrizing removes the rounding asymmetry of the inverse, so the Cholesky factor below
  // exists.
  p = 0.5 * (p + p.transpose());
  // With P = L Lᵀ, the rows Lᵀ A with unit weight give the same normal matrix Aᵀ P A as the
  // correlated rows.
  Eigen::MatrixXd lo = p.llt().matrixL();
  Eigen::MatrixXd dec = lo.transpose() * a;
  Eigen::VectorXd ldec = lo.transpose() * l;
  for (int r = 0; r < q; ++r) {
    TestRow row;
    row.kind = RowKind::kSession;
    for (int j = 0; j < sys.k.unknowns; ++j) {
      if (a(r, j) != 0.0) {
        // ub and ab keep the raw design for DesignRowBin and for the session matrices of the
        // reference.
        row.ub.push_back(j + 1);
        row.ab.push_back(a(r, j));
      }
    }
    if (mode != 0) {
      for (int j = 0; j < sys.k.unknowns; ++j) {
        if (dec(r, j) != 0.0) {
          row.u.push_back(j + 1);
          row.a.push_back(dec(r, j));
        }
      }
      row.l = ldec(r);
      row.p = 1.0;
      for (int c = 0; c < q; ++c) row.prow.push_back(p(r, c));
    } else {
      // Robust mode: uncorrelated rows with the diagonal weights; the PMATBIN row keeps the
      // values left of the diagonal as read and 0 right of it.
      row.u = row.ub;
      row.a = row.ab;
      row.l = l(r);
      row.p = 1.0 / cov(r, r);
      for (int c = 0; c < q; ++c) row.prow.push_back(c < r ? cov(r, c) : c == r ? row.p : 0.0);
    }
    sys.rows.push_back(row);
  }
  // gps_vectors counts vectors, not rows; each vector adds three rows.
  sys.k.gps_vectors += static_cast<long long>(vectors.size());
}

Eigen::Matrix3d LocalToCartesian(const Pt& p) {
  // Rough latitude and longitude in radians, which change slightly with the point's offset.
  const double b = 0.87 + (p.n - 5500000.0) * 1.5e-7, l = 0.17 + (p.e - 3500000.0) * 2.4e-7;
  Eigen::Matrix3d r;
  // Columns: derivatives of X, Y, Z by northing, easting, height.
  r << -std::sin(b) * std::cos(l), -std::sin(l), std::cos(b) * std::cos(l),
      -std::sin(b) * std::sin(l), std::cos(l), std::cos(b) * std::sin(l), std::cos(b), 0.0,
      std::sin(b);
  return r;
}

// Has to run after the last row is added.
void FinishCounts(TestSystem& s) { s.k.rows = static_cast<long long>(s.rows.size()); }

}  // namespace

void WriteSystem(const TempDir& t, const TestSystem& s) {
  // Every failure throws, so a test cannot go on with half-written input.
  if (!WriteKenndat(t.Path("KENNDAT"), s.k)) throw std::runtime_error("KENNDAT");
  SolverRowFiles files;
  std::string error;
  if (!files.Create(t.dir(), error)) throw std::runtime_error(error);
  SolverRowWriter& w = files.Rows();
  for (const auto& r : s.rows) {
    // Session rows write the decorrelated row to the DAT file and the raw row to the BIN file;
    // other rows write one design row.
    if (r.kind == RowKind::kSession) {
      w.DesignRowDat(r.u, r.a);
      w.DesignRowBin(r.ub, r.ab);
      w.AbsoluteTerm(r.l);
      w.SessionWeight(r.p, r.prow);
    } else {
      w.DesignRow(r.u, r.a);
      w.AbsoluteTerm(r.l);
      if (r.kind == RowKind::kGpsPoint) {
        w.GpsPointWeight(r.p);
      } else {
        w.Weight(r.p);
      }
    }
  }
  if (!files.Commit(error)) throw std::runtime_error(error);
  // Removed first, so that a free network written earlier into the same directory leaves no
  // NFREI.A behind when datum_kind is 0.
  std::remove(t.Path("NFREI.A").c_str());
  if (s.datum_kind > 0) {
    const int d = static_cast<int>(s.abhgnum.size());
    const auto u = static_cast<std::size_t>(s.k.unknowns);
    std::vector<double> g, b;
    for (int c = 0; c < d; ++c) {
      for (std::size_t i = 0; i < u; ++i) {
        // The scale unknown's entries are left out of both NULRAUM and BMATDAT.
        if (static_cast<int>(i) + 1 == s.scale_unknown) continue;
        g.push_back(s.g[c * u + i]);
        b.push_back(s.b[c * u + i]);
      }
    }
    if (!WriteNfrei(t.Path("NFREI.A"), s.datum_kind) || !WriteAbhgnum(t.Path("ABHGNUM"), s.abhgnum) ||
        !WriteNullSpace(t.Path("NULRAUM"), g) || !WriteNullSpace(t.Path("BMATDAT"), b)) {
      throw std::runtime_error("datum files");
    }
  }
  if (!s.point_names.empty()) {
    std::string np, fp;
    // The first new_points names go to NPUNKTE.A and the rest to FPUNKTE.A. Each name is padded to
    // 14 columns before the fixed values.
    for (std::size_t i = 0; i < s.point_names.size(); ++i) {
      std::string line = s.point_names[i];
      line.resize(14, ' ');
      line += "     0    1000.0000    2000.0000\n";
      (static_cast<long long>(i) < s.k.new_points ? np : fp) += line;
    }
    WriteTextFileAtomically(t.Path("NPUNKTE.A"), np);
    WriteTextFileAtomically(t.Path("FPUNKTE.A"), fp);
  }
}

DenseSolution DenseReference(const TestSystem& s, bool with_sessions) {
  const int u = static_cast<int>(s.k.unknowns);
  const int m = static_cast<int>(s.rows.size());
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(m, u);
  Eigen::VectorXd l(m), p(m);
  for (int r = 0; r < m; ++r) {
    // += sums the coefficients when a row names the same unknown twice.
    for (std::size_t j = 0; j < s.rows[r].u.size(); ++j) a(r, s.rows[r].u[j] - 1) += s.rows[r].a[j];
    l(r) = s.rows[r].l;
    p(r) = s.rows[r].p;
  }
  const Eigen::MatrixXd n = a.transpose() * p.asDiagonal() * a;
  // Weights from 1e-32 to 1e20 in one system: invert the matrix scaled to a unit diagonal (a
  // rank-revealing LU of the unscaled one would take the small pivots for zeros).
  Eigen::VectorXd sc(u);
  // With S = diag(1/√nᵢᵢ), S N S has a unit diagonal. An unknown with no coefficient keeps a
  // factor of 1.
  for (int i = 0; i < u; ++i) sc(i) = n(i, i) > 0 ? 1.0 / std::sqrt(n(i, i)) : 1.0;
  const Eigen::MatrixXd ns = sc.asDiagonal() * n * sc.asDiagonal();
  DenseSolution out;
  if (s.datum_kind == 0) {
    // Q = S (S N S)⁻¹ S equals N⁻¹, with the inversion done on the well-scaled matrix.
    out.q = sc.asDiagonal() * ns.fullPivLu().inverse() * sc.asDiagonal();
  } else {
    const int d = static_cast<int>(s.abhgnum.size());
    Eigen::MatrixXd bord = Eigen::MatrixXd::Zero(u + d, u + d);
    bord.topLeftCorner(u, u) = ns;
    const Eigen::Map<const Eigen::MatrixXd> b(s.b.data(), u, d);
    Eigen::MatrixXd bs = sc.asDiagonal() * b;
    for (int c = 0; c < d; ++c) bs.col(c).normalize();
    // Since x = S y, Bᵀ x = (S B)ᵀ y, so the scaled border keeps the condition Bᵀ x = 0.
    // Normalizing a column only rescales its condition. The top-left block of the bordered inverse
    // is the cofactor matrix of the minimum-norm solution.
    bord.topRightCorner(u, d) = bs;
    bord.bottomLeftCorner(d, u) = bs.transpose();
    out.q = sc.asDiagonal() * bord.fullPivLu().inverse().topLeftCorner(u, u) * sc.asDiagonal();
  }
  // x = Q Aᵀ P l, and v = A x − l, so a row's residual is its computed minus its observed value.
  out.x = out.q * a.transpose() * p.asDiagonal() * l;
  out.v = a * out.x - l;
  out.omega = out.v.dot(p.asDiagonal() * out.v);
  out.s2.resize(m);
  // The cofactor of a residual: its own 1/p minus the cofactor of its adjusted value.
  for (int r = 0; r < m; ++r) out.s2(r) = 1.0 / p(r) - a.row(r) * out.q * a.row(r).transpose();
  out.qdiag = out.q.diagonal();
  if (with_sessions) {
    for (int r = 0; r < m;) {
      if (s.rows[r].kind != RowKind::kSession) {
        ++r;
        continue;
      }
      const int q = static_cast<int>(s.rows[r].prow.size());
      Eigen::MatrixXd ab = Eigen::MatrixXd::Zero(q, u), pm(q, q);
      for (int i = 0; i < q; ++i) {
        const auto& row = s.rows[r + i];
        for (std::size_t j = 0; j < row.ub.size(); ++j) ab(i, row.ub[j] - 1) += row.ab[j];
        for (int c = 0; c < q; ++c) pm(i, c) = row.prow[c];
      }
      const Eigen::MatrixXd qll = ab * out.q * ab.transpose();
      // RED = (P⁻¹ − Qll) P. Its diagonal holds the redundancy numbers of the session's rows.
      const Eigen::MatrixXd red = (pm.inverse() - qll) * pm;
      for (int i = 0; i < q; ++i) {
        for (int c = 0; c < q; ++c) {
          out.red.push_back(red(i, c));
          out.qll.push_back(qll(i, c));
        }
      }
      r += q;
    }
  }
  return out;
}

// Six points with 8 height differences: a ring and two diagonals. Free, it has datum kind 1 and a
// single shift column. Fixed, it has four loose new points, H5 practically fixed, and H6 weighted
// with an observed 4 mm.
TestSystem HeightNetwork(bool free_network) {
  TestSystem s;
  std::mt19937 gen(11);
  std::normal_distribution<double> noise(0.0, 0.002);
  const int n = 6;
  s.k.unknowns = n;
  s.k.network_type = 1;
  s.k.mode = 1;
  s.k.new_points = free_network ? n : 4;
  s.k.connection_points = free_network ? 0 : 2;
  const int pairs[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {0, 3}, {1, 4}};
  int i = 0;
  for (const auto& pr : pairs) {
    TestRow r;
    r.u = {pr[0] + 1, pr[1] + 1};
    r.a = {-1.0, 1.0};
    r.l = noise(gen);
    // σ cycles through 1, 2 and 3 mm, which gives p = 1e6, 2.5e5 and about 1.1e5.
    r.p = 1.0 / std::pow(0.001 * (1 + i++ % 3), 2);
    s.rows.push_back(r);
  }
  s.k.height_differences = 8;
  if (free_network) {
    s.datum_kind = 1;
    s.k.datum_kind = 1;
    s.abhgnum = {1};
    s.g.assign(n, 1.0);
    s.b = s.g;
  } else {
    // New points hardly constrained, one practically fixed and one weighted connection point.
    for (int j = 0; j < 4; ++j) AddPseudo(s, j + 1, 1e-32);
    AddPseudo(s, 5, 1e20);
    AddPseudo(s, 6, 1e4);
    s.rows.back().l = 0.004;
  }
  s.point_names = {"H1", "H2", "H3", "H4", "H5", "H6"};
  FinishCounts(s);
  return s;
}

TestSystem PositionNetwork(int datum_kind, bool with_distances) {
  TestSystem s;
  std::mt19937 gen(23 + datum_kind);
  const int n = 6;
  const auto pts = Points(n, 5);
  const bool fixed = datum_kind == 0;
  // Scale and constant appear only in the fixed network with distances, as unknowns 13 and 14.
  const int scale = fixed && with_distances ? 2 * n + 1 : 0;
  const int addc = fixed && with_distances ? 2 * n + 2 : 0;
  const int stations[] = {0, 2, 4, 5};
  const int orientations = 4;
  // Fixed with distances: orientations start at 15 and there are 18 unknowns. Free: they start at
  // 13, and there are 16.
  const int first_orientation = 2 * n + (scale ? 1 : 0) + (addc ? 1 : 0) + 1;
  s.k.unknowns = first_orientation - 1 + orientations;
  s.k.network_type = 2;
  s.k.mode = 1;
  s.k.orientations = orientations;
  s.k.new_points = fixed ? 4 : n;
  s.k.connection_points = fixed ? 2 : 0;
  for (int st = 0; st < 4; ++st) {
    for (int t = 0; t < n; ++t) {
      // Skips the station itself and targets with (t + st) mod 4 = 3. Station 0 thus skips points
      // 0 and 3 and keeps 4 directions.
      if (t == stations[st] || (t + st) % 4 == 3) continue;
      AddDirection(s, pts, 2, stations[st], t, first_orientation + st, gen);
      ++s.k.directions;
    }
  }
  if (with_distances) {
    const int d[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {0, 3}};
    int i = 0;
    for (const auto& pr : d) {
      // The last distance belongs to another accuracy group: coefficient 0 for the constant.
      AddDistance(s, pts, 2, pr[0], pr[1], scale, addc, i++ == 5 ? 0.0 : -1.0, gen);
      ++s.k.distances;
    }
  }
  if (fixed) {
    // Unknowns 1 to 8 are points 0 to 3, which are loose. Point 4 (9, 10) is practically fixed.
    // Point 5 (11, 12) is weighted, and its E is observed as −2 mm.
    for (int j = 0; j < 8; ++j) AddPseudo(s, j + 1, 1e-32);
    AddPseudo(s, 9, 1e20);
    AddPseudo(s, 10, 1e20);
    AddPseudo(s, 11, 1e6);
    AddPseudo(s, 12, 1e6);
    s.rows.back().l = -0.002;
  } else {
    s.datum_kind = datum_kind;
    s.k.datum_kind = datum_kind;
    // Kind 4 adds a scale column to the two shifts and the rotation.
    const int d = datum_kind == 4 ? 4 : 3;
    const auto u = static_cast<std::size_t>(s.k.unknowns);
    s.g.assign(u * d, 0.0);
    double nm = 0, em = 0;
    for (const auto& p : pts) {
      nm += p.n / n;
      em += p.e / n;
    }
    for (int i = 0; i < n; ++i) {
      s.g[0 * u + 2 * i] = 1.0;
      s.g[1 * u + 2 * i + 1] = 1.0;
      // Rotation about the centroid moves N by e − em and E by −(n − nm); the scale column below
      // moves each point away from the centroid.
      s.g[2 * u + 2 * i] = pts[i].e - em;
      s.g[2 * u + 2 * i + 1] = -(pts[i].n - nm);
      if (d == 4) {
        s.g[3 * u + 2 * i] = pts[i].n - nm;
        s.g[3 * u + 2 * i + 1] = pts[i].e - em;
      }
    }
    s.b = s.g;
    // b was copied before this line, so only g gets the −ρ orientation entries of the rotation
    // column.
    for (int o = 0; o < orientations; ++o) s.g[2 * u + first_orientation - 1 + o] = -kRho;
    for (int i = 0; i < d; ++i) s.abhgnum.push_back(i + 1);
  }
  FinishCounts(s);
  return s;
}

TestSystem MixedGpsNetwork(int mode) {
  TestSystem s;
  std::mt19937 gen(41 + mode);
  const int n = 6;
  const auto pts = Points(n, 9);
  // Layout: 18 point unknowns (N, E, H each), scale 19, constant 20, vector group 21 to 24, point
  // group 25 to 31, orientations 32 and 33.
  const int scale = 3 * n + 1, addc = 3 * n + 2, group = 3 * n + 3;  // vector group 0: 4 unknowns
  const int point_group = group + 4;                                   // 7 unknowns
  const int first_orientation = point_group + 7;
  s.k.unknowns = first_orientation + 1;  // two orientations
  s.k.network_type = 3;
  s.k.mode = mode;
  s.k.orientations = 2;
  s.k.new_points = 4;
  s.k.connection_points = 2;
  s.k.gps_point_groups = 1;
  const int stations[] = {0, 3};
  for (int st = 0; st < 2; ++st) {
    for (int t = 0; t < n; ++t) {
      if (t == stations[st]) continue;
      AddDirection(s, pts, 3, stations[st], t, first_orientation + st, gen);
      ++s.k.directions;
    }
  }
  const int d[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}};
  int i = 0;
  for (const auto& pr : d) {
    AddDistance(s, pts, 3, pr[0], pr[1], scale, addc, i++ == 3 ? 0.0 : -1.0, gen);
    ++s.k.distances;
  }
  std::normal_distribution<double> noise(0.0, 0.002);
  const int h[][2] = {{0, 1}, {1, 2}, {2, 5}};
  for (const auto& pr : h) {
    TestRow r;
    // 3i+3 is point i's height.
    r.u = {3 * pr[0] + 3, 3 * pr[1] + 3};
    r.a = {-1.0, 1.0};
    r.l = noise(gen);
    r.p = 1e6;
    s.rows.push_back(r);
    ++s.k.height_differences;
  }
  std::vector<Eigen::Matrix3d> coef;
  for (const auto& p : pts) coef.push_back(LocalToCartesian(p));
  // The three sessions hold 2, 1 and 3 vectors, which gives 6, 3 and 9 rows.
  AddSession(s, {{4, 0}, {4, 1}}, 3, coef, group, mode, gen);
  AddSession(s, {{5, 2}}, 3, coef, group, mode, gen);
  AddSession(s, {{0, 3}, {1, 3}, {2, 3}}, 3, coef, group, mode, gen);
  // GPS points of point group 0: coefficients of the point (minus the derivatives) and of the
  // seven transformation unknowns with the measured X, Y, Z.
  for (int gp : {0, 2, 3, 5}) {
    // Measured X, Y, Z: the point in a small cartesian frame, so that the seven parameters are
    // well determined.
    const Eigen::Vector3d xyz =
        Eigen::Vector3d(3000.0, 2000.0, 4000.0) +
        coef[0] * Eigen::Vector3d(pts[gp].n - 5500000.0, pts[gp].e - 3500000.0, pts[gp].h);
    const double x = xyz(0), y = xyz(1), z = xyz(2);
    // Columns: three shifts, three small rotations and a scale; the last four are scaled by 1e-3
    // below.
    const double g[3][7] = {{1, 0, 0, 0, -z, y, x}, {0, 1, 0, z, 0, -x, y}, {0, 0, 1, -y, x, 0, z}};
    for (int c = 0; c < 3; ++c) {
      TestRow r;
      r.kind = RowKind::kGpsPoint;
      for (int j = 0; j < 3; ++j) {
        r.u.push_back(3 * gp + j + 1);
        r.a.push_back(-coef[gp](c, j));
      }
      for (int j = 0; j < 7; ++j) {
        r.u.push_back(point_group + j);
        r.a.push_back(j < 3 ? g[c][j] : g[c][j] * 1e-3);
      }
      r.l = noise(gen);
      r.p = 1.0 / (0.01 * 0.01);
      s.rows.push_back(r);
    }
    ++s.k.gps_points;
  }
  // Points 0 to 3 (unknowns 1 to 12) are loose, point 4 is practically fixed, and point 5's
  // coordinates are weighted with observed 1, 2 and 3 mm.
  for (int j = 0; j < 12; ++j) AddPseudo(s, j + 1, 1e-32);
  for (int j = 12; j < 15; ++j) AddPseudo(s, j + 1, 1e20);
  for (int j = 15; j < 18; ++j) {
    AddPseudo(s, j + 1, 1e4);
    s.rows.back().l = 0.001 * (j - 14);
  }
  FinishCounts(s);
  return s;
}

TestSystem GpsFreeNetwork() {
  TestSystem s;
  std::mt19937 gen(77);
  const int n = 5;
  s.k.unknowns = 3 * n;
  s.k.network_type = 7;
  s.k.mode = 1;
  s.k.new_points = n;
  // Identity coefficients make each point's unknowns the vector components themselves. Without
  // group unknowns, the datum defect is the three shifts of kind 3.
  std::vector<Eigen::Matrix3d> coef(n, Eigen::Matrix3d::Identity());
  AddSession(s, {{0, 1}, {0, 2}}, 3, coef, 0, 1, gen);
  AddSession(s, {{1, 3}, {2, 4}}, 3, coef, 0, 1, gen);
  AddSession(s, {{3, 4}, {4, 0}, {1, 2}}, 3, coef, 0, 1, gen);
  s.datum_kind = 3;
  s.k.datum_kind = 3;
  s.abhgnum = {1, 2, 3};
  const auto u = static_cast<std::size_t>(s.k.unknowns);
  s.g.assign(3 * u, 0.0);
  for (int i = 0; i < n; ++i) {
    // Column c holds a 1 at coordinate c of every point.
    for (int c = 0; c < 3; ++c) s.g[c * u + 3 * i + c] = 1.0;
  }
  s.b = s.g;
  FinishCounts(s);
  return s;
}

}  // namespace lota::chain_testing
