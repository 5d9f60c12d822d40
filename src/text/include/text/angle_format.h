// Sexagesimal angle forms of the suite: the packed "degrees.minutesseconds" number and the
// angle text of the point listings.
#pragma once

#include <string>

namespace lota {

// Packs an angle in decimal degrees as degrees + minutes/100 + seconds/10000 (50° 29′ 59.5″ →
// 50.29595). Minutes and seconds are carried at 60: a seconds value that comes out as 60, or
// within 1e-9″ below it, by rounding in the conversion (1°01′ gives 0′ 59.99999999996″)
// becomes the next minute. The sign of the angle is the sign of the result. Accurate to
// about 1e-9″.
double ToDegreesMinutesSeconds(double degrees);

// Decimal degrees from degrees, minutes and seconds: |degrees| + minutes/60 + seconds/3600
// with the sign of `degrees` (a negative zero counts as negative, so "-0 30 0" is −0.5°).
double DegreesFromSexagesimal(double degrees, double minutes, double seconds);

// The listing form of an angle in decimal degrees: degrees, ".", two digits of minutes, a
// blank, two digits of seconds, "." and six decimals of seconds, right-aligned in 17
// characters (widened for angles that need more): 50.5° → "  50.30 00.000000",
// −9.25° → "  -9.15 00.000000". This is the packed number written with 10 decimals in 15
// characters, with the blank inserted after the minutes and the point after the whole
// seconds. The angle is rounded to whole microseconds of arc before it is split, and the
// rounding is carried into the minutes and degrees: 50° 29′ 59.9999996″ prints as
// "  50.30 00.000000" (writing the packed number would give "50.29 60.000000").
std::string DegreesMinutesSecondsText(double degrees);

}  // namespace lota
