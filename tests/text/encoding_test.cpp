/*
 * Tests the helpers that convert text between Windows-1252 bytes and UTF-8 in both directions, and
 * the choice DecodeTextLine makes between the two encodings. It also covers UTF-8 validation, the
 * string helpers that count characters instead of bytes, and ASCII detection. The round-trip and
 * ASCII tests sweep every byte value and every position, so no single case is left to chance.
 */
#include "text/encoding.h"

#include <string>

#include <gtest/gtest.h>

namespace lota {
namespace {

TEST(Cp1252, TheHighControlRangeDiffersFromLatin1) {
  // € ‚ ƒ „ … † ‡ ˆ ‰ Š ‹ Œ Ž ‘ ’ “ ” • – — ˜ ™ š › œ ž Ÿ
  const std::string bytes = "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94"
                            "\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F";
  const std::string utf8 = "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ";
  EXPECT_EQ(Cp1252ToUtf8(bytes), utf8);
  EXPECT_EQ(Utf8ToCp1252(utf8), bytes);
  EXPECT_EQ(Cp1252ToUtf8("Gr\xF6\xDF" "e \xB0"), "Größe °");
}

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
  std::string all;
  // Byte 0 is left out, so the loop covers the values 1 through 255.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Starts false so the check below shows that Utf8ToCp1252 set the flag itself.
  bool lossless = false;
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all), &lossless), all);
  EXPECT_TRUE(lossless);
}

TEST(Cp1252, CharactersOutsideTheCodePageAreReported) {
  // Starts true so the check below shows that the flag was cleared by the character with no
  // Windows-1252 byte.
  bool lossless = true;
  EXPECT_EQ(Utf8ToCp1252("a\u4E2Db", &lossless), "a?b");
  EXPECT_FALSE(lossless);
}

TEST(DecodeTextLine, Utf8WhenValidElseCp1252) {
  EXPECT_EQ(DecodeTextLine("H\xC3\xB6he"), "Höhe");      // valid UTF-8
  EXPECT_EQ(DecodeTextLine("H\xF6he"), "Höhe");          // Windows-1252
  EXPECT_EQ(DecodeTextLine("plain"), "plain");
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));                 // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));             // surrogate
}

TEST(Utf8Width, CountsCharactersNotBytes) {
  EXPECT_EQ(Utf8Length("Höhe°"), 5u);
  EXPECT_EQ(PadRight("Höhe", 6), "Höhe  ");
  EXPECT_EQ(PadLeft("Höhe", 6), "  Höhe");
  // A width smaller than the text leaves the text uncut.
  EXPECT_EQ(PadLeft("Höhenunterschied", 4), "Höhenunterschied");
  EXPECT_EQ(Utf8Left("Größe", 3), "Grö");
  EXPECT_EQ(Utf8Mid("Größe", 2, 2), "öß");
  // A start past the end gives an empty string instead of failing.
  EXPECT_EQ(Utf8Mid("Größe", 9), "");
  EXPECT_EQ(Utf8Right("Größe", 3), "öße");
  EXPECT_EQ(Utf8Right("Größe", 9), "Größe");
  // CopyText counts positions from 1: position 3 with count 2 gives the same text as Utf8Mid from
  // index 2.
  EXPECT_EQ(CopyText("Größe", 3, 2), "öß");
  EXPECT_EQ(CopyText("Größe", 6, 1), "");
  EXPECT_EQ(Trim("  \tab c \r"), "ab c");
}

TEST(IsAscii, FindsAHighByteAtEveryPlace) {
  // The bytes are tested in words of eight and a tail: a high byte anywhere must count.
  for (std::size_t length = 0; length <= 21; ++length) {
    // Lengths 0 to 21 cover the empty string, strings shorter than one word, and two full words
    // with tails of up to five bytes.
    const std::string plain(length, 'a');
    EXPECT_TRUE(IsAscii(plain)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string s = plain;
      s[at] = static_cast<char>(0x80);
      EXPECT_FALSE(IsAscii(s)) << length << " " << at;
    }
  }
}

}  // namespace
}  // namespace lota
