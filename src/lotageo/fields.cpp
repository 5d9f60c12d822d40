/*
 * Splits lines into fields at blanks and tabs, and reads decimal numbers with std::from_chars,
 * which ignores the locale. The returned fields are views into the caller's line, so they stay
 * valid only while that text lives. Both parsers strip one leading "+" themselves and insist that
 * the whole text is consumed.
 */
#include "lotageo/fields.h"

#include <charconv>
#include <cmath>

namespace lota::geo {

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Blanks at the end leave start equal to i, so no empty field is added; "  a\tb " gives "a"
    // and "b".
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

std::optional<double> ParseNumber(std::string_view text) {
  // from_chars takes no leading "+" and reads "nan" and "inf"; both are handled here.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  // A second "+" after stripping the first, as in "++3", is refused here; a "-" is left to
  // from_chars.
  if (text.empty() || text[0] == '+') return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                         std::chars_format::general);
  // Trailing text ("1.5x") fails the end check, a value out of the double range fails through ec,
  // and isfinite turns away "nan" and "inf".
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<long long> ParseInteger(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] == '+') return std::nullopt;
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value beyond the range of long long gives an error code and so no result.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace lota::geo
