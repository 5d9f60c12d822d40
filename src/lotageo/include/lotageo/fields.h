// Splitting input lines into fields and reading numbers, independent of the locale.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace lota::geo {

// The fields of a line, separated by blanks and tabs.
std::vector<std::string_view> SplitFields(std::string_view line);

// A finite decimal number with "." as the decimal point and an optional sign and exponent
// ("-12.5", "+3", "1e-3"); nothing else may follow it. Empty for anything else, "nan" and
// "inf" included.
std::optional<double> ParseNumber(std::string_view text);

// A whole number in decimal digits with an optional sign.
std::optional<long long> ParseInteger(std::string_view text);

}  // namespace lota::geo
