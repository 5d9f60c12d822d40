#include "text/number_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/encoding.h"

namespace lota {
namespace {

// |x| as 17 significant decimal digits and the decimal exponent of the first one:
// |x| = d0.d1d2...d16 × 10^exp10. x must be finite and non-zero. Kept in a plain array: the
// listings format hundreds of thousands of numbers, and a heap string per number shows.
struct Digits {
  char d[17];  // exactly 17 digits
  int exp10 = 0;
};

Digits SeventeenDigits(double x) {
  // to_chars writes "d.dddddddddddddddde±xx[x]" for 16 decimals in scientific form.
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 16);
  Digits out;
  out.d[0] = buf[0];
  std::memcpy(out.d + 1, buf + 2, 16);
  const char* e = buf + 18;  // 'e'
  int value = 0;
  for (const char* p = e + 2; p < res.ptr; ++p) value = value * 10 + (*p - '0');
  out.exp10 = e[1] == '-' ? -value : value;
  return out;
}

// Adds one to the decimal digits [first, last); returns true when the carry ran out of the front
// (all digits were 9 and are now 0).
bool Increment(char* first, char* last) {
  for (char* k = last; k-- != first;) {
    if (*k == '9') {
      *k = '0';
    } else {
      ++*k;
      return false;
    }
  }
  return true;
}

std::string NonFinite(double x) {
  if (std::isnan(x)) return "Nan";
  return x > 0 ? "+Inf" : "-Inf";
}

// round(|x| × 10^decimals) without the 17-digit detour, for the common case: when the scaled
// value is below 10^15 and its fraction is clearly away from one half, rounding the 17-digit
// string half up and rounding the exact value give the same integer. The 17-digit string differs
// from the exact value by at most 0.5e-16 of it, the product in double (10^decimals is exact) by
// at most 1.2e-16, so a margin of 2.5e-16 of the value is safe; the whole part and the fraction
// of the product are exact. Near a whole number both ways give that number. False when the slow
// way must decide.
bool RoundedScaledFast(double ax, int decimals, unsigned long long& n) {
  static constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (decimals > 15) return false;
  const double t = ax * kPow10[decimals];
  if (!(t < 1e15)) return false;
  const auto whole = static_cast<unsigned long long>(t);  // t ≥ 0: truncation is the floor
  const double fraction = t - static_cast<double>(whole);
  if (std::fabs(fraction - 0.5) <= t * 2.5e-16) return false;
  n = whole + (fraction > 0.5 ? 1 : 0);
  return true;
}

// The digits 00 … 99 in pairs.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the last `count` digits of n (with zeros in front where n has fewer) backwards, ending
// before `p`, and removes them from n. Returns the first digit written.
char* PutDigitsBackwards(char* p, unsigned long long& n, int count) {
  for (; count >= 2; count -= 2) {
    const unsigned long long pair = n % 100;
    n /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * pair, 2);
  }
  if (count == 1) {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  return p;
}

// Writes the digits of n (at least one) backwards, ending before `p`; returns the first.
char* PutNumberBackwards(char* p, unsigned long long n) {
  while (n >= 100) {
    const unsigned long long pair = n % 100;
    n /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * pair, 2);
  }
  if (n >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * n, 2);
  } else {
    *--p = static_cast<char>('0' + n);
  }
  return p;
}

// The fixed-point text of x with `decimals` decimals, no padding, written backwards so that it
// ends before `end` (room for kFastFixedRoom characters), for the common case that
// RoundedScaledFast decides (or x is 0). Returns its first character, or null when AppendFixed
// must take the general way.
constexpr std::size_t kFastFixedRoom = 24;
char* FastFixedBackwards(char* end, double x, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 15 || !std::isfinite(x)) return nullptr;
  unsigned long long n = 0;
  if (x != 0.0 && !RoundedScaledFast(std::fabs(x), decimals, n)) return nullptr;
  // n < 10^15: the decimals, the point, at least one digit before it and the sign fit in 18.
  char* p = end;
  if (decimals > 0) {
    p = PutDigitsBackwards(p, n, decimals);
    *--p = '.';
  }
  p = PutNumberBackwards(p, n);
  if (std::signbit(x) && x != 0.0) *--p = '-';
  return p;
}

// Appends the fixed-point text of x with `decimals` decimals, no padding, to `out`.
void AppendFixed(std::string& out, double x, int decimals) {
  if (!std::isfinite(x)) {
    out += NonFinite(x);
    return;
  }
  char fast[kFastFixedRoom];
  if (const char* p = FastFixedBackwards(fast + sizeof fast, x, decimals)) {
    out.append(p, static_cast<std::size_t>(fast + sizeof fast - p));
    return;
  }
  if (decimals < 0) decimals = 0;
  const std::size_t dec = static_cast<std::size_t>(decimals);
  // n = round(|x| × 10^decimals) as decimal digits: `head` digits, then `zeros` zeros. (Zero
  // and the values RoundedScaledFast decides took the way above.)
  char head[24];
  std::size_t head_len = 1;
  std::size_t zeros = 0;
  head[0] = '0';
  if (x != 0.0) {
    const Digits dg = SeventeenDigits(x);
    const int kept = dg.exp10 + decimals + 1;  // digits before the rounding point
    if (kept <= 0) {
      head[0] = (kept == 0 && dg.d[0] >= '5') ? '1' : '0';
    } else if (kept >= 17) {
      std::memcpy(head, dg.d, 17);
      head_len = 17;
      zeros = static_cast<std::size_t>(kept - 17);
    } else {
      const std::size_t k = static_cast<std::size_t>(kept);
      std::memcpy(head + 1, dg.d, k);
      head[0] = '0';
      if (dg.d[k] >= '5' && !Increment(head + 1, head + 1 + k)) {
        std::memmove(head, head + 1, k);  // no carry out of the front
        head_len = k;
      } else if (dg.d[k] >= '5') {
        head[0] = '1';  // 99…9 rounded up to 100…0
        head_len = k + 1;
      } else {
        std::memmove(head, head + 1, k);
        head_len = k;
      }
    }
  }
  const std::size_t n_len = head_len + zeros;
  const std::size_t lead = n_len < dec + 1 ? dec + 1 - n_len : 0;  // zeros in front of n
  const std::size_t total = lead + n_len;                          // digits with the leading zeros
  auto digit = [&](std::size_t i) {  // digit i of the zero-filled n
    if (i < lead) return '0';
    i -= lead;
    return i < head_len ? head[i] : '0';
  };
  if (std::signbit(x) && x != 0.0) out.push_back('-');
  for (std::size_t i = 0; i < total - dec; ++i) out.push_back(digit(i));
  if (dec > 0) {
    out.push_back('.');
    for (std::size_t i = total - dec; i < total; ++i) out.push_back(digit(i));
  }
}

std::string Fixed(double x, int decimals) {
  std::string out;
  out.reserve(24);
  AppendFixed(out, x, decimals);
  return out;
}

// Exponent form: sign or blank, one digit, ".", `decimals` digits, "E", sign, 4 digits.
std::string Exponent(double x, int decimals) {
  if (!std::isfinite(x)) return NonFinite(x);
  const std::size_t keep = static_cast<std::size_t>(decimals) + 1;
  char mant[18];
  std::memset(mant, '0', sizeof mant);
  int e = 0;
  if (x != 0.0) {
    const Digits dg = SeventeenDigits(x);
    e = dg.exp10;
    std::memcpy(mant, dg.d, std::min<std::size_t>(keep, 17));
    if (keep < 17 && dg.d[keep] >= '5' && Increment(mant, mant + keep)) {
      mant[0] = '1';  // 9.99…9 rounded up to 10.00…0: one digit more, shifted into the exponent
      ++e;
    }
  }
  std::string out;
  out.reserve(keep + 8);
  out.push_back(std::signbit(x) && x != 0.0 ? '-' : ' ');
  out.push_back(mant[0]);
  out.push_back('.');
  for (std::size_t i = 1; i < keep; ++i) out.push_back(i < 17 ? mant[i] : '0');
  out.push_back('E');
  out.push_back(e < 0 ? '-' : '+');
  char ed[8];
  const auto r = std::to_chars(ed, ed + sizeof ed, std::abs(e));
  const std::size_t len = static_cast<std::size_t>(r.ptr - ed);
  if (len < 4) out.append(4 - len, '0');
  out.append(ed, len);
  return out;
}

std::string Pad(std::string s, int width, bool left) {
  if (width <= 0) return s;
  return left ? PadRight(s, static_cast<std::size_t>(width))
              : PadLeft(s, static_cast<std::size_t>(width));
}

// Appends the digits [p, end), written backwards into `buf`, right-aligned in `width` characters:
// the blanks go into the buffer in front of the digits when there is room, so that the whole field
// is appended at once.
void AppendRightAligned(std::string& out, char* buf, char* p, char* end, int width) {
  const std::size_t len = static_cast<std::size_t>(end - p);
  if (width > 0 && len < static_cast<std::size_t>(width)) {
    const std::size_t pad = static_cast<std::size_t>(width) - len;
    if (pad <= static_cast<std::size_t>(p - buf)) {
      p -= pad;
      std::memset(p, ' ', pad);
    } else {
      out.append(pad, ' ');
    }
  }
  out.append(p, static_cast<std::size_t>(end - p));
}

}  // namespace

void AppendPasStr(std::string& out, double x, int width, int decimals) {
  // The number is ASCII, so its width is its length: blanks first, then the digits, both written
  // into one buffer and appended at once.
  char buf[80];
  static_assert(sizeof buf >= kFastFixedRoom);
  char* const end = buf + sizeof buf;
  char* p = FastFixedBackwards(end, x, decimals);
  if (p != nullptr) {
    AppendRightAligned(out, buf, p, end, width);
    return;
  }
  std::string text;
  text.reserve(24);
  AppendFixed(text, x, decimals);
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    out.append(static_cast<std::size_t>(width) - text.size(), ' ');
  }
  out += text;
}

void AppendPasStr(std::string& out, long long n, int width) {
  char buf[48];
  char* const end = buf + sizeof buf;
  const unsigned long long magnitude =
      n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  char* p = PutNumberBackwards(end, magnitude);
  if (n < 0) *--p = '-';
  AppendRightAligned(out, buf, p, end, width);
}

std::string PasStr(double x, int width, int decimals) {
  std::string out;
  out.reserve(static_cast<std::size_t>(std::max(width, 0)) + 24);
  AppendPasStr(out, x, width, decimals);
  return out;
}

std::string PasStr(long long n, int width) {
  std::string out;
  AppendPasStr(out, n, width);
  return out;
}

std::string PasReal(double x) { return Exponent(x, 14); }

std::string PasReal(double x, int width) {
  int decimals = width - 9;
  if (decimals < 1) decimals = 1;
  if (decimals > 14) decimals = 14;
  return Pad(Exponent(x, decimals), width, false);
}

long long PasRound(double x) { return static_cast<long long>(std::nearbyint(x)); }

long long PasTrunc(double x) { return static_cast<long long>(std::trunc(x)); }

namespace {

// Pads what was appended to `out` from `start` on with blanks on the right to `width` characters.
void PadAppendedRight(std::string& out, std::size_t start, int width) {
  if (width <= 0) return;
  const std::size_t n = Utf8Length(std::string_view(out).substr(start));
  if (n < static_cast<std::size_t>(width)) out.append(static_cast<std::size_t>(width) - n, ' ');
}

// The directives of Format that lines are mostly made of, written straight into `out`: "%d" and
// "%u" without a precision or zero fill, "%f" without zero fill, "%s" without a precision. The
// text is the one Format's general way gives; false for every other directive.
bool AppendCommonDirective(std::string& out, char conv, const std::variant<long long, double, std::string_view>& v,
                           bool left, bool zero, int width, int prec) {
  switch (conv) {
    case 'd':
    case 'u': {
      if (prec > 0 || (zero && !left && prec < 0)) return false;
      long long n = 0;
      if (const auto* p = std::get_if<long long>(&v)) n = *p;
      else if (const auto* q = std::get_if<double>(&v)) n = PasRound(*q);
      else return false;
      if (!left) {
        AppendPasStr(out, n, width);
      } else {
        const std::size_t start = out.size();
        AppendPasStr(out, n, 0);
        PadAppendedRight(out, start, width);
      }
      return true;
    }
    case 'f': {
      if (zero && !left) return false;
      double x = 0.0;
      if (const auto* p = std::get_if<double>(&v)) x = *p;
      else if (const auto* q = std::get_if<long long>(&v)) x = static_cast<double>(*q);
      const int decimals = prec < 0 ? 2 : prec;
      if (!left) {
        AppendPasStr(out, x, width, decimals);
      } else {
        const std::size_t start = out.size();
        AppendFixed(out, x, decimals);
        PadAppendedRight(out, start, width);
      }
      return true;
    }
    case 's': {
      const auto* s = std::get_if<std::string_view>(&v);
      if (s == nullptr || prec >= 0) return false;
      const std::size_t n = width > 0 ? Utf8Length(*s) : 0;
      const std::size_t pad = width > 0 && n < static_cast<std::size_t>(width) ? static_cast<std::size_t>(width) - n : 0;
      if (!left) out.append(pad, ' ');
      out.append(*s);
      if (left) out.append(pad, ' ');
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(fmt.size() + 32);
  auto next = args.begin();
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    const char c = fmt[i];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool left = false;
    bool zero = false;
    for (; j < fmt.size() && (fmt[j] == '-' || fmt[j] == '0'); ++j) {
      if (fmt[j] == '-') left = true; else zero = true;
    }
    int width = 0;
    for (; j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9'; ++j) width = width * 10 + (fmt[j] - '0');
    int prec = -1;
    if (j < fmt.size() && fmt[j] == '.') {
      prec = 0;
      for (++j; j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9'; ++j) prec = prec * 10 + (fmt[j] - '0');
    }
    if (j >= fmt.size()) {  // a lone '%' at the end stays as written
      out.append(fmt.substr(i));
      break;
    }
    const char conv = fmt[j];
    const std::size_t start = i;
    i = j;
    if (std::string_view("duxXfs").find(conv) == std::string_view::npos) {
      out.append(fmt.substr(start, j - start + 1));  // unknown conversion: kept as written
      continue;
    }
    if (next == args.end()) continue;
    const auto& v = next->value();
    ++next;
    if (AppendCommonDirective(out, conv, v, left, zero, width, prec)) continue;
    std::string text;
    switch (conv) {
      case 'd':
      case 'u':
      case 'x':
      case 'X': {
        long long n = 0;
        if (auto p = std::get_if<long long>(&v)) n = *p;
        else if (auto q = std::get_if<double>(&v)) n = PasRound(*q);
        else if (auto s = std::get_if<std::string_view>(&v)) {
          std::from_chars(s->data(), s->data() + s->size(), n);
        }
        const bool neg = n < 0 && conv != 'x' && conv != 'X';
        unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(n)
                                     : static_cast<unsigned long long>(n);
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, mag, (conv == 'x' || conv == 'X') ? 16 : 10);
        std::string digits(buf, r.ptr);
        if (conv == 'X') for (auto& ch : digits) ch = static_cast<char>(std::toupper(ch));
        if (prec > 0 && digits.size() < static_cast<std::size_t>(prec)) {
          digits.insert(0, static_cast<std::size_t>(prec) - digits.size(), '0');
        }
        if (zero && !left && prec < 0) {
          const std::size_t w = static_cast<std::size_t>(width) - (neg ? 1 : 0);
          if (width > 0 && digits.size() < w) digits.insert(0, w - digits.size(), '0');
        }
        text = neg ? "-" + digits : digits;
        break;
      }
      case 'f': {
        double x = 0.0;
        if (auto p = std::get_if<double>(&v)) x = *p;
        else if (auto q = std::get_if<long long>(&v)) x = static_cast<double>(*q);
        text = Fixed(x, prec < 0 ? 2 : prec);
        if (zero && !left && width > 0 && text.size() < static_cast<std::size_t>(width)) {
          const std::size_t at = (text[0] == '-') ? 1 : 0;
          text.insert(at, static_cast<std::size_t>(width) - text.size(), '0');
        }
        break;
      }
      case 's': {
        if (auto s = std::get_if<std::string_view>(&v)) text = std::string(*s);
        else if (auto p = std::get_if<long long>(&v)) text = std::to_string(*p);
        else if (auto q = std::get_if<double>(&v)) text = PasReal(*q);
        if (prec >= 0) text = Utf8Left(text, static_cast<std::size_t>(prec));
        break;
      }
      default:
        break;
    }
    out += Pad(std::move(text), width, left);
  }
  return out;
}

}  // namespace lota
