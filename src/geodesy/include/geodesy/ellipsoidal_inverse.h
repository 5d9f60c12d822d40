// The inverse problem on the ellipsoid (distance and azimuths between two points) by Gauss's
// mid-latitude formulas (Gauss 1846; in this form in Jordan/Eggert/Kneissl, "Handbuch der
// Vermessungskunde", vol. IV, and Großmann, "Geodätische Rechnungen und Abbildungen", 1976).
//
// The series are meant for the lines of a survey network. Compared with Karney's geodesic
// solution (GeographicLib, exact to 15 nm) on lines of up to 20 km between latitudes 45° and
// 56° (see tests/geodesy):
//
//   distance ≤ 6.5e-6 m;  azimuths ≤ 3e-8 gon
//
// The distance error grows with the cube of the line's length, the azimuth error with its
// square: 0.75 µm and 7e-9 gon at 10 km, 0.05 mm and 1.2e-7 gon at 40 km.
#pragma once

namespace lota {

struct InverseProblem {
  double distance = 0.0;  // geodesic distance S, m
  double azimuth1 = 0.0;  // azimuth at point 1 towards point 2, rad (clockwise from north)
  double azimuth2 = 0.0;  // azimuth at point 2 back towards point 1 (the back azimuth), rad
};

// Distance and azimuths from (B1, L1) to (B2, L2) (degrees) on the ellipsoid of the code
// (EllipsoidRecord: 0 to 7; other codes give Bessel). With Bm = (B1 + B2) / 2, N and M of the
// ellipsoid record for Bm, t² = tan²Bm, ΔL, ΔB in radians, η̃² = e'² / (1 − e'²) cos²Bm and
// V² = 1 + η̃²:
//
//   u  = N ΔL cos Bm (1 − c2 (ΔL sin Bm)² + c3 ΔB²)          (S sin Am)
//   v  = M ΔB cos(ΔL/2) (1 + c4 (ΔL cos Bm)² + c5 ΔB²)        (S cos Am)
//   ΔA = ΔL sin Bm (1 + c6 (ΔL cos Bm)² + c7 ΔB²)
//
//   c2 = 1/24 (held as a 6-byte real), c3 = (1 + η̃² − 9 η̃² t²) / (24 V⁴),
//   c4 = (1 − η̃²) / 24, c5 = (1 − t²) η̃² / (8 V⁴), c6 = (1 − η̃²) / 12,
//   c7 = (3 − 8 η̃²) / (24 V⁴);
//
// S = sqrt(u² + v²), the mid azimuth Am = GridAzimuth(u, v), azimuth1 = Am − ΔA/2 and
// azimuth2 = Am + ΔA/2 + π. The azimuths are not reduced to one turn: azimuth1 may be slightly
// negative and azimuth2 lies in (π/2, 3π) or so; callers reduce them where they print them.
// The η̃² is the suite's quantity (e'² / (1 − e'²) rather than e'² times cos²Bm); its effect
// on lines of network size stays below the accuracy stated above.
InverseProblem EllipsoidalInverse(double latitude1_deg, double longitude1_deg,
                                  double latitude2_deg, double longitude2_deg,
                                  int ellipsoid_code);

}  // namespace lota
