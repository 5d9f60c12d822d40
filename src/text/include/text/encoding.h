// Text encoding helpers.
//
// Files of the suite are 8-bit Windows-1252 text; inside the programs text is UTF-8 and every width
// counts characters (code points), never bytes.
#pragma once

#include <string>
#include <string_view>

namespace lota {

// Decodes Windows-1252 bytes to UTF-8. The five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control code points of the same value, so every
// byte string survives a round trip.
std::string Cp1252ToUtf8(std::string_view bytes);

// Encodes UTF-8 text as Windows-1252. Characters that Windows-1252 cannot hold become '?';
// `lossless`, when given, is set to false when that happened. Invalid UTF-8 bytes are taken as
// Windows-1252 bytes of their own.
std::string Utf8ToCp1252(std::string_view utf8, bool* lossless = nullptr);

// The text with the ASCII letters a–z made upper case; every other byte stays (whatever the locale).
std::string AsciiUpper(std::string_view text);

// True when every byte is below 0x80 (the text is the same in UTF-8 and Windows-1252).
bool IsAscii(std::string_view bytes);

// True when the bytes are valid UTF-8 (overlong forms and surrogates are invalid).
bool IsValidUtf8(std::string_view bytes);

// Decodes one line read from a text file: valid UTF-8 holding non-ASCII characters is taken as
// UTF-8, anything else as Windows-1252.
std::string DecodeTextLine(std::string_view bytes);

// Number of characters (code points) of UTF-8 text.
std::size_t Utf8Length(std::string_view utf8);

// The first `count` characters of UTF-8 text (all of it when shorter).
std::string Utf8Left(std::string_view utf8, std::size_t count);

// The characters from character index `first` on, at most `count` of them.
std::string Utf8Mid(std::string_view utf8, std::size_t first, std::size_t count = std::string::npos);

// The last `count` characters of UTF-8 text (all of it when shorter).
std::string Utf8Right(std::string_view utf8, std::size_t count);

// Pascal's Copy: from the 1-based character position `first` (0 taken as 1), at most `count`
// characters; empty past the end.
std::string CopyText(std::string_view utf8, std::size_t first, std::size_t count);

// Pads with blanks on the right (left-aligned text) or on the left (right-aligned text) to `width`
// characters; longer text is returned unchanged.
std::string PadRight(std::string_view utf8, std::size_t width);
std::string PadLeft(std::string_view utf8, std::size_t width);
// PadRight appended to `out`.
void AppendPadRight(std::string& out, std::string_view utf8, std::size_t width);

// Trims blanks, tabs and control characters at both ends (Pascal's Trim).
std::string_view Trim(std::string_view text);
std::string_view TrimRight(std::string_view text);
std::string_view TrimLeft(std::string_view text);

}  // namespace lota
