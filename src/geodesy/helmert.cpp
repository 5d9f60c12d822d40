/*
 * Applies a seven-parameter similarity transformation in small-angle form to cartesian points,
 * either forward or backward. The backward parameters come from inverting the scaled rotation
 * matrix by its adjugate and reading scale, rotations and shifts off the inverse. Both directions
 * then go through the same Apply.
 */
#include "geodesy/helmert.h"

#include <array>

namespace lota {
namespace {

using Matrix3 = std::array<std::array<double, 3>, 3>;

CartesianPoint Apply(const CartesianPoint& p, const HelmertParameters& t) {
  const double m = 1.0 + t.scale;
  CartesianPoint q;
  // Each row is the scaled small-angle rotation, with the shift added after scaling. Zero
  // rotations and zero scale leave only the shift.
  q.x = m * (p.x + t.rz * p.y - t.ry * p.z) + t.dx;
  q.y = m * (-t.rz * p.x + p.y + t.rx * p.z) + t.dy;
  q.z = m * (t.ry * p.x - t.rx * p.y + p.z) + t.dz;
  return q;
}

// Inverse of a 3 × 3 matrix by its adjugate.
Matrix3 Inverse(const Matrix3& m) {
  Matrix3 adj;
  adj[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  adj[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  adj[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  adj[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  adj[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
  adj[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  adj[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  adj[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
  adj[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  // The determinant is expanded along the first row. A singular matrix, such as scale −1 zeroing
  // every entry, divides by 0 and fills the inverse with non-finite values.
  const double det = m[0][0] * adj[0][0] + m[0][1] * adj[1][0] + m[0][2] * adj[2][0];
  Matrix3 inv;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) inv[i][j] = adj[i][j] / det;
  }
  return inv;
}

}  // namespace

HelmertParameters ReverseHelmertParameters(const HelmertParameters& t) {
  const double s = 1.0 + t.scale;
  const Matrix3 m = {{{s, s * t.rz, -s * t.ry},
                      {-s * t.rz, s, s * t.rx},
                      {s * t.ry, -s * t.rx, s}}};
  const Matrix3 inv = Inverse(m);
  HelmertParameters r;
  // Scale and rotations come from single entries of the inverse, so the derived set is again in
  // Apply's form.
  r.scale = inv[0][0] - 1.0;
  r.rx = inv[1][2];
  r.ry = inv[2][0];
  r.rz = inv[0][1];
  // The shifts are the negated inverse applied to the forward shifts, which undoes the shift Apply
  // adds after rotating.
  r.dx = -(inv[0][0] * t.dx + inv[0][1] * t.dy + inv[0][2] * t.dz);
  r.dy = -(inv[1][0] * t.dx + inv[1][1] * t.dy + inv[1][2] * t.dz);
  r.dz = -(inv[2][0] * t.dx + inv[2][1] * t.dy + inv[2][2] * t.dz);
  return r;
}

CartesianPoint Helmert7(HelmertDirection direction, const CartesianPoint& point,
                        const HelmertParameters& parameters) {
  if (direction == HelmertDirection::kForward) return Apply(point, parameters);
  return Apply(point, ReverseHelmertParameters(parameters));
}

}  // namespace lota
