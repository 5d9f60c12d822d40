#include "records/alk_names.h"

#include <cmath>

#include "text/encoding.h"

namespace lota {

namespace {

// Full kilometres as decimal text; floor, so that a coordinate just below a kilometre stays in it.
// Empty for a negative, infinite or absurdly large coordinate.
std::string Kilometres(double v) {
  if (!std::isfinite(v) || v < 0.0 || v >= 1e15) return {};
  return std::to_string(static_cast<long long>(std::floor(v / 1000.0)));
}

}  // namespace

std::optional<std::string> NumberingDistrict(double y, double x) {
  const std::string e = Kilometres(y), n = Kilometres(x);
  if (e.size() < 4 || n.size() < 4) return std::nullopt;
  return e.substr(0, 2) + n.substr(0, 2) + e.substr(2, 2) + n.substr(2, 2);
}

std::string AlkPointName(std::string_view name, double y, double x) {
  const auto nbz = NumberingDistrict(y, x);
  if (!nbz || name.starts_with(*nbz)) return std::string(name);
  return *nbz + Utf8Right(name, 6);
}

}  // namespace lota
