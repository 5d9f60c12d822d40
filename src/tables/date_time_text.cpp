// The `Zeit` values of the imported GPS points: ISO 8601 text built from the record's day and
// time words.
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tables/result_tables.h"

namespace lota::tables {
namespace {

// Splits at `separator`; every part must be 1 to `max_digits` decimal digits.
bool NumberParts(std::string_view text, char separator, std::size_t max_digits,
                 std::vector<int>& parts) {
  // Any empty part fails, as from a leading, trailing or doubled separator ("1..2", "12:"). The
  // int accumulator cannot overflow, because callers pass at most 4 digits. On failure, parts may
  // keep the values read before the bad part.
  parts.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    const std::string_view part =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part.size() > max_digits) return false;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    parts.push_back(value);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The caller checks month against 1…12 before this index is reached. February gets 29 days by
  // the Gregorian rule: 2000 is a leap year, 1900 is not.
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

bool ValidDateTime(int year, int month, int day, int hour, int minute, int second) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
         minute <= 59 && second >= 0 && second <= 59;
}

std::string Format(int year, int month, int day, int hour, int minute, int second) {
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute,
                second);
  return text;
}

}  // namespace

bool IsoDateTimeFromWords(std::string_view day, std::string_view time, std::string& iso) {
  std::vector<int> date_parts;
  std::vector<int> time_parts;
  if (!NumberParts(day, '.', 4, date_parts) || date_parts.size() != 3 ||
      !NumberParts(time, ':', 2, time_parts) || time_parts.size() < 2 || time_parts.size() > 3) {
    return false;
  }
  // The last '.' exists because the split gave three parts. "1.2.24" gives 2 digits, "01.02.2024"
  // gives 4, and "1.2.024" gives 3 and is refused.
  const std::size_t year_digits = day.size() - day.rfind('.') - 1;
  // The split allows day and month up to 4 digits, so they are capped here at 99. "0001.02.2024"
  // still passes, as day 1.
  if (date_parts[0] > 99 || date_parts[1] > 99 || (year_digits != 2 && year_digits != 4)) {
    return false;
  }
  int year = date_parts[2];
  // Two-digit years pivot at 70: "69" becomes 2069 and "70" becomes 1970.
  if (year_digits == 2) year += year < 70 ? 2000 : 1900;
  // Seconds are optional, so "08:15" is read as 08:15:00.
  const int second = time_parts.size() == 3 ? time_parts[2] : 0;
  // Day comes first and month second, so "03.04.2024 08:15" becomes "2024-04-03T08:15:00".
  if (!ValidDateTime(year, date_parts[1], date_parts[0], time_parts[0], time_parts[1], second)) {
    return false;
  }
  iso = Format(year, date_parts[1], date_parts[0], time_parts[0], time_parts[1], second);
  return true;
}

// Accepts exactly the 19-character form Format writes and also checks calendar values, so
// "2023-02-29T00:00:00" is refused.
bool IsIsoDateTime(std::string_view text) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':') {
    return false;
  }
  std::array<int, 6> v{};
  constexpr std::array<std::size_t, 6> kStart = {0, 5, 8, 11, 14, 17};
  constexpr std::array<std::size_t, 6> kLength = {4, 2, 2, 2, 2, 2};
  for (std::size_t i = 0; i < v.size(); ++i) {
    for (std::size_t k = kStart[i]; k < kStart[i] + kLength[i]; ++k) {
      if (text[k] < '0' || text[k] > '9') return false;
      v[i] = v[i] * 10 + (text[k] - '0');
    }
  }
  return ValidDateTime(v[0], v[1], v[2], v[3], v[4], v[5]);
}

}  // namespace lota::tables
