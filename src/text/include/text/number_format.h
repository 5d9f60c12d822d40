// Locale-independent number output in the forms the suite's files and listings use.
//
// Every function here writes "." as the decimal point whatever the process locale says, and
// rounds a value the way the listings always have: the value is first written with 17
// significant digits (correctly rounded), and that decimal string is then rounded half away
// from zero. So 0.125 with two decimals gives "0.13" and 2.5 with none gives "3", where printf
// would give "0.12" and "2".
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace lota {

// Str(x:w:d): fixed point with d decimals, right-aligned in w characters, widened when the
// number needs more room. Not-a-number and infinities print as "Nan", "+Inf", "-Inf".
std::string PasStr(double x, int width, int decimals);

// Str(n:w): an integer right-aligned in w characters (widened when needed).
std::string PasStr(long long n, int width = 0);

// The same appended to `out`, without a string of their own: for lines made of many numbers.
void AppendPasStr(std::string& out, double x, int width, int decimals);
void AppendPasStr(std::string& out, long long n, int width = 0);

// Str(x) without a width: the default real form, 23 characters: a blank or "-", one digit, ".",
// 14 digits, "E", the exponent's sign and four exponent digits (" 1.00000000000000E+0016").
std::string PasReal(double x);

// Str(x:w) without decimals: the exponent form with as many mantissa digits as fit in w
// (at least one decimal, at most fourteen), right-aligned in w: Str(1e-32:10) = " 1.0E-0032".
std::string PasReal(double x, int width);

// Round (half to even, as the listings' integer rounding does) and Trunc (toward zero).
long long PasRound(double x);
long long PasTrunc(double x);

// One argument of Format.
class FormatArg {
 public:
  FormatArg(int v) : value_(static_cast<long long>(v)) {}
  FormatArg(long v) : value_(static_cast<long long>(v)) {}
  FormatArg(long long v) : value_(v) {}
  FormatArg(unsigned v) : value_(static_cast<long long>(v)) {}
  FormatArg(unsigned long v) : value_(static_cast<long long>(v)) {}
  FormatArg(double v) : value_(v) {}
  FormatArg(const char* v) : value_(std::string_view(v)) {}
  FormatArg(std::string_view v) : value_(v) {}
  FormatArg(const std::string& v) : value_(std::string_view(v)) {}

  const std::variant<long long, double, std::string_view>& value() const { return value_; }

 private:
  std::variant<long long, double, std::string_view> value_;
};

// printf-like formatting with the rounding rule above: "%[-][0][width][.precision]conv" with the
// conversions d, u, x, X (integers; precision = minimum digits), f (fixed; precision defaults
// to 2), s (text; precision = maximum characters) and "%%". Widths count characters. A
// conversion that does not match its argument's kind converts the argument (an integer given
// to %f prints as a real, a real given to %d is rounded); a missing argument prints nothing.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);

}  // namespace lota
