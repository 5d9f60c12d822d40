// Point names of the cadastral ALK form, derived from a point's grid coordinates.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lota {

// The numbering district of a point from its grid coordinates: with E = floor(Y / 1000) and
// N = floor(X / 1000) as decimal text, characters 1-2 of E, 1-2 of N, 3-4 of E, 3-4 of N.
// Nothing when E or N has fewer than four digits (local coordinates have no district), is
// negative, or is not a finite number of at most fifteen digits.
std::optional<std::string> NumberingDistrict(double y, double x);

// The name in ALK form: a name that begins with the point's district stays; any other is replaced
// by the district followed by its last six characters. Without a district the name stays.
std::string AlkPointName(std::string_view name, double y, double x);

}  // namespace lota
