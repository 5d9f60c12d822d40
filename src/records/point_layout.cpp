// The field layout of a point record and its reader.
#include "records/point_layout.h"

#include <cmath>

namespace lota {

using Result = FieldReader::Result;

PointLayout LayoutOf(int network_type) {
  switch (network_type) {
    case kNetGeographic:
    case kNetMixedGeographic: return PointLayout::kGeographic;
    case kNetCartesian:
    case kNetCartesianTrf: return PointLayout::kCartesian;
    default: return PointLayout::kGrid;
  }
}

namespace {

// Decimal degrees of an angle given as degrees, minutes and seconds. The angle is negative when any
// of its parts is ("-9 15 0" as the listings write it, and "-9 -15 0" as well, is -9.25 degrees; "-0
// 30 0" is -0.5 degrees); summing the parts with their own signs would read "-9 15 0" as -8.75.
double SignedSexagesimal(double degrees, double minutes, double seconds) {
  const bool negative = std::signbit(degrees) || minutes < 0 || seconds < 0;
  const double value = std::fabs(degrees) + std::fabs(minutes) / 60.0 + std::fabs(seconds) / 3600.0;
  return negative ? -value : value;
}

}  // namespace

bool ReadPointFields(const RunParams& params, FieldReader& f, PunktTyp& p) {
  bool ok = true;
  auto real = [&](double& v) { ok = (f.Real(v) == Result::kOk) && ok; };
  ok = f.Int(p.Niv) == Result::kOk;
  switch (LayoutOf(params.network_type)) {
    case PointLayout::kGrid:
      if (params.point_order == 1) {
        real(p.X);
        real(p.Y);
      } else {
        real(p.Y);
        real(p.X);
      }
      real(p.Z);
      ok = (f.Int(p.UNDFLG) == Result::kOk) && ok;
      real(p.UND);
      if (params.point_order == 1) {
        real(p.mX);
        real(p.my);
      } else {
        real(p.my);
        real(p.mX);
      }
      real(p.mZ);
      break;
    case PointLayout::kGeographic: {
      double bd = 0, bm = 0, bs = 0, ld = 0, lm = 0, ls = 0;
      real(bd);
      real(bm);
      real(bs);
      real(ld);
      real(lm);
      real(ls);
      p.Phi = SignedSexagesimal(bd, bm, bs);
      p.Lam = SignedSexagesimal(ld, lm, ls);
      real(p.Z);
      ok = (f.Int(p.UNDFLG) == Result::kOk) && ok;
      real(p.UND);
      real(p.mX);  // mB
      real(p.my);  // mL
      real(p.mZ);
      break;
    }
    case PointLayout::kCartesian:
      real(p.X);
      real(p.Y);
      real(p.Z);
      real(p.mX);
      real(p.my);
      real(p.mZ);
      break;
  }
  return ok;
}

}  // namespace lota
