// Reading the fields of the raw field-data files the converters take: private to the library.
#pragma once

#include <charconv>
#include <cmath>
#include <string_view>

namespace lota::conv::detail {

// A whole field as a finite number in the C notation ("+" allowed in front, no blanks).
inline bool ParseNumber(std::string_view text, double& value) {
  const char* p = text.data();
  const char* end = p + text.size();
  if (p != end && *p == '+') ++p;
  if (p == end) return false;
  auto [ptr, ec] = std::from_chars(p, end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

// A line of nothing but blanks, tabs and a carriage return.
inline bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace lota::conv::detail
