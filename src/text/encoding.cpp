/*
 * Converts text between UTF-8 and Windows-1252, picks the encoding a line was written in, and
 * cuts, pads and trims UTF-8 by character rather than by byte. Reading UTF-8 goes through
 * DecodeOne, which both the converter and the validator use. Writing single bytes goes through
 * EncodeCp1252 and the kHigh table. The cutting functions turn a character index into a byte
 * offset with ByteOffset. A character is counted as any byte that is not a continuation byte
 * (10xxxxxx), so counts and cuts are only exact on valid UTF-8.
 */
#include "text/encoding.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace lota {
namespace {

// Code points of the bytes 0x80..0x9F; the rest of Windows-1252 equals Latin-1.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Chooses 1 to 4 bytes by code point range; e.g. U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then
// 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at `i`. Returns its length, 0 when invalid.
std::size_t DecodeOne(std::string_view s, std::size_t i, char32_t& cp) {
  // Precondition: i < s.size(), since s[i] is read unchecked.
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  // The lead byte sets the length, the payload bits and the smallest code point that length may
  // carry; e.g. C0 80 decodes to 0, below 0x80, and is rejected as overlong.
  std::size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2; cp = b0 & 0x1F; min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3; cp = b0 & 0x0F; min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4; cp = b0 & 0x07; min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Surrogates and values above U+10FFFF are invalid as well.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// ASCII and 0xA0..0xFF map to the same byte; a code point from 0x80 to 0x9F or above 0xFF maps
// only if kHigh lists it, at index + 0x80; -1 means no byte exists.
int EncodeCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (std::size_t k = 0; k < kHigh.size(); ++k) {
    if (kHigh[k] == cp) return static_cast<int>(0x80 + k);
  }
  return -1;
}

// All control bytes and the space count as blank; bytes of 0x80 and above never do, so trimming
// cannot split a UTF-8 sequence.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  // Extra room because each byte of 0x80 and above grows to two or three bytes.
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else if (b < 0xA0) {
      AppendUtf8(out, kHigh[b - 0x80]);
    } else {
      // Bytes 0xA0..0xFF equal their code point and become two UTF-8 bytes.
      AppendUtf8(out, b);
    }
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8, bool* lossless) {
  // ASCII is the same in both: most listing lines are copied through this way.
  std::size_t ascii = 0;
  while (ascii < utf8.size() && static_cast<std::uint8_t>(utf8[ascii]) < 0x80) ++ascii;
  std::string out;
  out.reserve(utf8.size());
  out.append(utf8.data(), ascii);
  bool ok = true;
  for (std::size_t i = ascii; i < utf8.size();) {
    char32_t cp;
    const std::size_t len = DecodeOne(utf8, i, cp);
    if (len == 0) {  // a stray byte: keep it as it is
      out.push_back(utf8[i]);
      ++i;
      continue;
    }
    const int b = EncodeCp1252(cp);
    if (b < 0) {
      // An unmappable character becomes '?' and marks the result lossy.
      out.push_back('?');
      ok = false;
    } else {
      out.push_back(static_cast<char>(b));
    }
    i += len;
  }
  // `lossless` may be null when the caller does not need it.
  if (lossless) *lossless = ok;
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only a-z change; bytes of multibyte characters are all 0x80 or above and stay untouched.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool IsAscii(std::string_view bytes) {
  // Eight bytes at a time: a byte of 0x80 or above sets its top bit.
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  std::uint64_t high = 0;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    // memcpy reads eight bytes without an aligned load; OR-ing words keeps every high bit,
    // whatever the byte order.
    std::memcpy(&word, p, 8);
    high |= word;
  }
  for (; n > 0; ++p, --n) high |= static_cast<std::uint8_t>(*p);
  return (high & 0x8080808080808080ULL) == 0;
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp;
    const std::size_t len = DecodeOne(bytes, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string DecodeTextLine(std::string_view bytes) {
  const bool ascii = IsAscii(bytes);
  // ASCII is checked first because it is cheaper; anything that is not valid UTF-8 is taken as
  // Windows-1252, e.g. a lone byte 0xE9 becomes C3 A9.
  if (ascii || IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1252ToUtf8(bytes);
}

std::size_t Utf8Length(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) {
    // Counts lead bytes only: "é" (C3 A9) counts as 1.
    if ((static_cast<std::uint8_t>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

namespace {
// Byte offset of character index `chars` (the end when the text is shorter).
std::size_t ByteOffset(std::string_view utf8, std::size_t chars) {
  std::size_t i = 0;
  std::size_t n = 0;
  while (i < utf8.size()) {
    // Returns the position of lead byte number `chars`; for "aéb" (61 C3 A9 62) and chars 2 it
    // returns 3.
    if ((static_cast<std::uint8_t>(utf8[i]) & 0xC0) != 0x80) {
      if (n == chars) return i;
      ++n;
    }
    ++i;
  }
  return utf8.size();
}
}  // namespace

std::string Utf8Left(std::string_view utf8, std::size_t count) {
  return std::string(utf8.substr(0, ByteOffset(utf8, count)));
}

std::string Utf8Mid(std::string_view utf8, std::size_t first, std::size_t count) {
  const std::size_t b = ByteOffset(utf8, first);
  std::string_view rest = utf8.substr(b);
  // npos means everything from `first` on.
  if (count == std::string::npos) return std::string(rest);
  return std::string(rest.substr(0, ByteOffset(rest, count)));
}

std::string Utf8Right(std::string_view utf8, std::size_t count) {
  const std::size_t n = Utf8Length(utf8);
  // A text of n characters keeps its last `count` by starting at character n - count.
  return n <= count ? std::string(utf8) : Utf8Mid(utf8, n - count);
}

// `first` is 1-based and 0 is taken as 1; a start past the end gives an empty string; e.g. ("abc",
// 2, 1) gives "b".
std::string CopyText(std::string_view utf8, std::size_t first, std::size_t count) {
  if (first == 0) first = 1;
  if (first > Utf8Length(utf8)) return {};
  return Utf8Mid(utf8, first - 1, count);
}

std::string PadRight(std::string_view utf8, std::size_t width) {
  std::string out(utf8);
  const std::size_t n = Utf8Length(utf8);
  // `width` counts characters, not bytes; a longer text is kept whole, never cut.
  if (n < width) out.append(width - n, ' ');
  return out;
}

void AppendPadRight(std::string& out, std::string_view utf8, std::size_t width) {
  out.append(utf8);
  const std::size_t n = Utf8Length(utf8);
  if (n < width) out.append(width - n, ' ');
}

std::string PadLeft(std::string_view utf8, std::size_t width) {
  const std::size_t n = Utf8Length(utf8);
  // A text at least as wide as `width` is returned unchanged.
  if (n >= width) return std::string(utf8);
  std::string out(width - n, ' ');
  out.append(utf8);
  return out;
}

std::string_view TrimLeft(std::string_view text) {
  std::size_t b = 0;
  while (b < text.size() && IsTrimmed(text[b])) ++b;
  return text.substr(b);
}

std::string_view TrimRight(std::string_view text) {
  std::size_t e = text.size();
  while (e > 0 && IsTrimmed(text[e - 1])) --e;
  return text.substr(0, e);
}

// A text of only blanks trims to an empty view.
std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

}  // namespace lota
