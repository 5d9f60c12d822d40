// Reading the lines of a computation plan: the selector, the tokens and the numbers.
#include <charconv>
#include <cmath>
#include <string>

#include "lotapost/lotapost.h"

namespace lota::lotapost {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Strips spaces, tabs, CR and LF from both ends; an all-blank view becomes empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<double> ParseReal(std::string_view token) {
  // Works on a copy so a decimal comma can become a point: "25,65" is read as 25.65.
  std::string t(token);
  for (char& c : t)
    if (c == ',') c = '.';
  std::string_view v = t;
  // std::from_chars does not accept a leading '+', so one is dropped here; a second one, as in
  // "++1", still fails.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty() || v.front() == '+') return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value,
                                         std::chars_format::fixed | std::chars_format::scientific);
  // The whole token must be consumed and the value finite, so "1.5m", an out-of-range "1e999", NaN
  // and infinity give no value.
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<long long> ParseInteger(std::string_view token) {
  // Same '+' handling as ParseReal, but no comma conversion; "3.0" fails because the dot is left
  // unread.
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty() || token.front() == '+') return std::nullopt;
  long long value = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

std::optional<int> ParseSelector(std::string_view line) {
  // Only the first five characters hold the selector: "22.00 P1" gives "22.00", and " 9.00 A"
  // gives "9.00" after trimming.
  const std::string_view head = Trim(line.substr(0, std::min<std::size_t>(5, line.size())));
  if (head.empty()) return std::nullopt;
  const std::optional<double> v = ParseReal(head);
  // The 1e6 bound keeps the scaled value inside int. Scaling by 100 and rounding makes the
  // selector an exact integer: "23.01" gives 2301, "2.00" gives 200.
  if (!v || std::abs(*v) > 1e6) return std::nullopt;
  return static_cast<int>(std::lround(*v * 100.0));
}

// Runs of blanks separate tokens and never produce empty ones: " A  B " gives {"A", "B"}.
std::vector<std::string> SplitTokens(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) out.emplace_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace lota::lotapost
