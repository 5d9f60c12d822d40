// Writes the solver input files of a large synthetic network into a directory, without the
// preprocessor, so that lotamain can be timed on its own.
//
//   lota_solver_network <dir> 2d <points>     directions (one set per point, 6 targets) and
//                                             distances (4 per point), about 12 rows per point
//   lota_solver_network <dir> level <points>  levelling: 2 height differences per point
//   lota_solver_network <dir> 3d <points>     GPS sessions of 3 vectors per point (full 9 × 9
//                                             covariance, decorrelated) and height differences
//
// Points lie on a perturbed square grid (200 m). Every row's absolute term is its linearised
// effect of the difference between the true and the approximate coordinates (centimetres) plus
// observation noise; every point has its coordinate pseudo-observations (new points σ 100 m, one
// point in 1000 a connection point with σ 1 cm).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "records/solver_files.h"

namespace {

constexpr double kRho = 63.661977236758134305;

struct Net {
  int side = 0, n = 0;
  std::vector<double> n0, e0, h0;  // approximate coordinates
  std::vector<double> dn, de, dh;  // true − approximate
};

Net MakeGrid(int points, unsigned seed) {
  Net g;
  g.side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(points))));
  g.n = points;
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> jitter(-50.0, 50.0), hgt(100.0, 400.0);
  std::normal_distribution<double> cm(0.0, 0.03);
  for (int i = 0; i < points; ++i) {
    g.n0.push_back(5500000.0 + 200.0 * (i / g.side) + jitter(gen));
    g.e0.push_back(3500000.0 + 200.0 * (i % g.side) + jitter(gen));
    g.h0.push_back(hgt(gen));
    g.dn.push_back(cm(gen));
    g.de.push_back(cm(gen));
    g.dh.push_back(cm(gen));
  }
  return g;
}

// Neighbour of point i at grid offset (dr, dc), −1 outside.
int Neighbour(const Net& g, int i, int dr, int dc) {
  const int r = i / g.side + dr, c = i % g.side + dc;
  if (r < 0 || c < 0 || c >= g.side) return -1;
  const int j = r * g.side + c;
  return j < g.n ? j : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <dir> 2d|level|3d <points>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1], kind = argv[2];
  const int points = std::atoi(argv[3]);
  if (points < 4 || (kind != "2d" && kind != "level" && kind != "3d")) {
    std::fprintf(stderr, "bad arguments\n");
    return 2;
  }
  const Net g = MakeGrid(points, 4711);
  std::mt19937_64 gen(17);
  std::normal_distribution<double> unit(0.0, 1.0);
  lota::SolverRowFiles files;
  std::string error;
  if (!files.Create(dir, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  lota::SolverRowWriter& w = files.Rows();
  lota::Kenndat k;
  k.mode = 1;
  k.new_points = points - (points + 999) / 1000;
  k.connection_points = (points + 999) / 1000;
  long long rows = 0;
  const int dim = kind == "level" ? 1 : kind == "2d" ? 2 : 3;
  std::vector<std::int32_t> u;
  std::vector<double> a;

  if (kind == "2d") {
    k.network_type = 2;
    k.orientations = points;
    k.unknowns = 2LL * points + points;
    const int dirs[6][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {1, 1}, {-1, -1}};
    for (int i = 0; i < points; ++i) {
      const std::int32_t o = 2 * points + i + 1;
      for (const auto& d : dirs) {
        const int j = Neighbour(g, i, d[0], d[1]);
        if (j < 0) continue;
        const double dn = g.n0[j] - g.n0[i], de = g.e0[j] - g.e0[i], s2 = dn * dn + de * de;
        const double cn = -kRho * de / s2, ce = kRho * dn / s2;
        u = {2 * i + 1, 2 * i + 2, 2 * j + 1, 2 * j + 2, o};
        a = {-cn, -ce, cn, ce, -1.0};
        const double sigma = 0.0003;
        const double l = cn * (g.dn[j] - g.dn[i]) + ce * (g.de[j] - g.de[i]) + sigma * unit(gen);
        w.DesignRow(u, a);
        w.AbsoluteTerm(l);
        w.Weight(1.0 / (sigma * sigma));
        ++rows;
        ++k.directions;
      }
    }
    const int dists[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
    for (int i = 0; i < points; ++i) {
      for (const auto& d : dists) {
        const int j = Neighbour(g, i, d[0], d[1]);
        if (j < 0) continue;
        const double dn = g.n0[j] - g.n0[i], de = g.e0[j] - g.e0[i], s = std::hypot(dn, de);
        u = {2 * i + 1, 2 * i + 2, 2 * j + 1, 2 * j + 2};
        a = {-dn / s, -de / s, dn / s, de / s};
        const double sigma = 0.002 + 2e-6 * s;
        const double l = (dn * (g.dn[j] - g.dn[i]) + de * (g.de[j] - g.de[i])) / s + sigma * unit(gen);
        w.DesignRow(u, a);
        w.AbsoluteTerm(l);
        w.Weight(1.0 / (sigma * sigma));
        ++rows;
        ++k.distances;
      }
    }
  } else if (kind == "level") {
    k.network_type = 1;
    k.unknowns = points;
    for (int i = 0; i < points; ++i) {
      for (const auto& d : {std::pair{0, 1}, std::pair{1, 0}}) {
        const int j = Neighbour(g, i, d.first, d.second);
        if (j < 0) continue;
        const double sigma = 0.001 * std::sqrt(0.2);
        u = {i + 1, j + 1};
        a = {-1.0, 1.0};
        w.DesignRow(u, a);
        w.AbsoluteTerm(g.dh[j] - g.dh[i] + sigma * unit(gen));
        w.Weight(1.0 / (sigma * sigma));
        ++rows;
        ++k.height_differences;
      }
    }
  } else {
    k.network_type = 51;
    k.unknowns = 3LL * points;
    // One correlation pattern for all sessions: 3 mm, correlated components and vectors.
    Eigen::MatrixXd f(9, 9);
    std::mt19937 fg(3);
    std::uniform_real_distribution<double> fu(-0.3, 0.3);
    for (int r = 0; r < 9; ++r) {
      for (int c = 0; c < 9; ++c) f(r, c) = fu(fg);
    }
    const Eigen::MatrixXd cov = (f * f.transpose() + Eigen::MatrixXd::Identity(9, 9)) * 9e-6;
    Eigen::MatrixXd p = cov.inverse();
    p = 0.5 * (p + p.transpose());
    const Eigen::MatrixXd lo = p.llt().matrixL();
    const Eigen::LLT<Eigen::MatrixXd> cl(cov);
    const Eigen::MatrixXd cl_l = cl.matrixL();
    for (int i = 0; i < points; ++i) {
      int ends[3];
      int nv = 0;
      for (const auto& d : {std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1}}) {
        const int j = Neighbour(g, i, d.first, d.second);
        if (j >= 0) ends[nv++] = j;
      }
      if (nv < 3) continue;  // border points: their session would be short
      const double b = 0.87, lon = 0.17;
      Eigen::Matrix3d r;
      r << -std::sin(b) * std::cos(lon), -std::sin(lon), std::cos(b) * std::cos(lon),
          -std::sin(b) * std::sin(lon), std::cos(lon), std::cos(b) * std::sin(lon), std::cos(b), 0.0,
          std::sin(b);
      Eigen::MatrixXd am = Eigen::MatrixXd::Zero(9, 12);  // unknowns: i, ends[0..2]
      std::vector<std::int32_t> cols = {3 * i + 1, 3 * i + 2, 3 * i + 3};
      for (int v = 0; v < 3; ++v) {
        for (int c = 0; c < 3; ++c) cols.push_back(3 * ends[v] + c + 1);
      }
      Eigen::VectorXd lv(9), noise(9);
      for (int q = 0; q < 9; ++q) noise(q) = unit(gen);
      noise = cl_l * noise;
      for (int v = 0; v < 3; ++v) {
        const int j = ends[v];
        const Eigen::Vector3d dt(g.dn[j] - g.dn[i], g.de[j] - g.de[i], g.dh[j] - g.dh[i]);
        for (int c = 0; c < 3; ++c) {
          for (int m = 0; m < 3; ++m) {
            am(3 * v + c, m) = -r(c, m);
            am(3 * v + c, 3 + 3 * v + m) = r(c, m);
          }
          lv(3 * v + c) = r.row(c).dot(dt) + noise(3 * v + c);
        }
      }
      const Eigen::MatrixXd dec = lo.transpose() * am;
      const Eigen::VectorXd ldec = lo.transpose() * lv;
      for (int q = 0; q < 9; ++q) {
        u.clear();
        a.clear();
        for (int c = 0; c < 12; ++c) {
          if (dec(q, c) != 0.0) {
            u.push_back(cols[c]);
            a.push_back(dec(q, c));
          }
        }
        w.DesignRowDat(u, a);
        u.clear();
        a.clear();
        for (int c = 0; c < 12; ++c) {
          if (am(q, c) != 0.0) {
            u.push_back(cols[c]);
            a.push_back(am(q, c));
          }
        }
        w.DesignRowBin(u, a);
        w.AbsoluteTerm(ldec(q));
        const Eigen::VectorXd prow = p.row(q).transpose();
        w.SessionWeight(1.0, std::span<const double>(prow.data(), 9));
        ++rows;
      }
      k.gps_vectors += 3;
    }
  }
  // Coordinate pseudo-observations: new points first in the numbering, so the connection points
  // are the last ones.
  for (int i = 0; i < points; ++i) {
    const bool connection = i >= k.new_points;
    for (int c = 0; c < dim; ++c) {
      const int unknown = dim * i + c + 1;
      w.PseudoObservation(unknown);
      w.Weight(connection ? 1e4 : 1e-4);
      ++rows;
    }
  }
  k.rows = rows;
  if (!files.Commit(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (!lota::WriteKenndat(std::string(dir) + "/KENNDAT", k)) {
    std::fprintf(stderr, "KENNDAT not written\n");
    return 1;
  }
  std::remove((dir + "/NFREI.A").c_str());
  std::printf("%s: %d points, %lld unknowns, %lld rows\n", kind.c_str(), points, k.unknowns, rows);
  return 0;
}
