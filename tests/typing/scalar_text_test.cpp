/*
 * Checks conversion between UTF-8 and UTF-32, UTF-16 length and the hex form that other tests
 * compare. Bad input is replaced with U+FFFD and never reported as an error.
 */
#include "scalar_text.h"

#include <gtest/gtest.h>

namespace ruvelo {
namespace {

TEST(ScalarText, RoundTripsMyanmarAsciiAndAstralText) {
  const std::u32string text = U"\u1019\u103C\u1014\u103A\u1019\u102C a\n\U0001F600";
  const std::string utf8 = utf32ToUtf8(text);
  EXPECT_EQ(utf8, "မြန်မာ a\n\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8ToUtf32(utf8), text);
  EXPECT_EQ(utf8ToUtf32(""), U"");
  EXPECT_EQ(utf32ToUtf8(U""), "");
}

TEST(ScalarText, IllFormedInputBecomesReplacementCharacters) {
  // A lone continuation byte, a truncated three-byte sequence, an overlong slash.
  EXPECT_EQ(utf8ToUtf32("a\x80"
                        "b"),
            U"a\uFFFDb");
  // Both bytes of the cut-off sequence together give one replacement character, not one each.
  EXPECT_EQ(utf8ToUtf32("\xE1\x80"), U"\uFFFD");
  // Only requires that the overlong form never decodes to a slash; the number of replacement
  // characters is left open.
  EXPECT_EQ(utf8ToUtf32("\xC0\xAF").find(U'/'), std::u32string::npos);
  // Surrogates and values beyond U+10FFFF are not scalars.
  const std::u32string bad{U'x', char32_t{0xD800}, char32_t{0x110000}, char32_t{0xFFFFFFFF}};
  EXPECT_EQ(utf32ToUtf8(bad), "x\uFFFD\uFFFD\uFFFD");
}

TEST(ScalarText, Utf16LengthCountsAstralScalarsTwice) {
  EXPECT_EQ(utf16Length(U""), 0u);
  EXPECT_EQ(utf16Length(U"\u1000\u1031"), 2u);
  // The emoji needs a surrogate pair, so the count is 1 + 2 + 1.
  EXPECT_EQ(utf16Length(U"a\U0001F600b"), 4u);
}

TEST(ScalarText, HexScalarsUsesAtLeastFourUpperCaseDigits) {
  EXPECT_EQ(hexScalars(U""), "");
  EXPECT_EQ(hexScalars(U"\u1000\u1031"), "1000 1031");
  EXPECT_EQ(hexScalars(U" *\U0001F600"), "0020 002A 1F600");
}

}  // namespace
}  // namespace ruvelo
