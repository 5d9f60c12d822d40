#include "text/number_format.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "text/encoding.h"

namespace lota {
namespace {

// |x| as 17 significant decimal digits and the decimal exponent of the first one:
// |x| = d0.d1d2...d16 × 10^exp10. x must be finite and non-zero.
struct Digits {
  std::string d;  // exactly 17 digits
  int exp10 = 0;
};

Digits SeventeenDigits(double x) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 16);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  Digits out;
  out.d.reserve(17);
  std::size_t i = 0;
  for (; i < s.size() && s[i] != 'e'; ++i) {
    if (s[i] != '.') out.d.push_back(s[i]);
  }
  out.exp10 = std::atoi(std::string(s.substr(i + 1)).c_str());
  return out;
}

// Adds one to a decimal digit string; returns true when the carry ran out of the front.
bool Increment(std::string& digits) {
  for (std::size_t k = digits.size(); k-- > 0;) {
    if (digits[k] == '9') {
      digits[k] = '0';
    } else {
      ++digits[k];
      return false;
    }
  }
  digits.insert(digits.begin(), '1');
  return true;
}

std::string NonFinite(double x) {
  if (std::isnan(x)) return "Nan";
  return x > 0 ? "+Inf" : "-Inf";
}

// Fixed-point text of x with `decimals` decimals, no padding.
std::string Fixed(double x, int decimals) {
  if (!std::isfinite(x)) return NonFinite(x);
  if (decimals < 0) decimals = 0;
  std::string n;  // round(|x| × 10^decimals) as decimal digits
  if (x == 0.0) {
    n = "0";
  } else {
    const Digits dg = SeventeenDigits(x);
    const int kept = dg.exp10 + decimals + 1;  // digits before the rounding point
    if (kept <= 0) {
      n = (kept == 0 && dg.d[0] >= '5') ? "1" : "0";
    } else if (kept >= 17) {
      n = dg.d + std::string(static_cast<std::size_t>(kept - 17), '0');
    } else {
      n = dg.d.substr(0, static_cast<std::size_t>(kept));
      if (dg.d[static_cast<std::size_t>(kept)] >= '5') Increment(n);
    }
  }
  if (n.size() < static_cast<std::size_t>(decimals) + 1) {
    n.insert(0, static_cast<std::size_t>(decimals) + 1 - n.size(), '0');
  }
  std::string out;
  if (std::signbit(x) && x != 0.0) out.push_back('-');
  out.append(n, 0, n.size() - static_cast<std::size_t>(decimals));
  if (decimals > 0) {
    out.push_back('.');
    out.append(n, n.size() - static_cast<std::size_t>(decimals), std::string::npos);
  }
  return out;
}

// Exponent form: sign or blank, one digit, ".", `decimals` digits, "E", sign, 4 digits.
std::string Exponent(double x, int decimals) {
  std::string mant;
  int e = 0;
  if (x == 0.0 || !std::isfinite(x)) {
    if (!std::isfinite(x)) return NonFinite(x);
    mant.assign(static_cast<std::size_t>(decimals) + 1, '0');
  } else {
    const Digits dg = SeventeenDigits(x);
    const std::size_t keep = static_cast<std::size_t>(decimals) + 1;
    e = dg.exp10;
    mant = dg.d.substr(0, keep);
    if (keep < dg.d.size() && dg.d[keep] >= '5' && Increment(mant)) {
      mant.pop_back();
      ++e;
    }
  }
  std::string out;
  out.push_back(std::signbit(x) && x != 0.0 ? '-' : ' ');
  out.push_back(mant[0]);
  out.push_back('.');
  out.append(mant, 1, std::string::npos);
  out.push_back('E');
  out.push_back(e < 0 ? '-' : '+');
  std::string ed = std::to_string(std::abs(e));
  if (ed.size() < 4) ed.insert(0, 4 - ed.size(), '0');
  out += ed;
  return out;
}

std::string Pad(std::string s, int width, bool left) {
  if (width <= 0) return s;
  return left ? PadRight(s, static_cast<std::size_t>(width))
              : PadLeft(s, static_cast<std::size_t>(width));
}

}  // namespace

std::string PasStr(double x, int width, int decimals) {
  return Pad(Fixed(x, decimals), width, false);
}

std::string PasStr(long long n, int width) { return Pad(std::to_string(n), width, false); }

std::string PasReal(double x) { return Exponent(x, 14); }

std::string PasReal(double x, int width) {
  int decimals = width - 9;
  if (decimals < 1) decimals = 1;
  if (decimals > 14) decimals = 14;
  return Pad(Exponent(x, decimals), width, false);
}

long long PasRound(double x) { return static_cast<long long>(std::nearbyint(x)); }

long long PasTrunc(double x) { return static_cast<long long>(std::trunc(x)); }

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
  std::string out;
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
