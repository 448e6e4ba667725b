/*
 * Checks the key layout table: the text a key code gives with and without Shift, and which codes
 * give none. Parameterised cases pin chosen keys, including the one that types four scalars. The
 * other tests sweep the code range, so a key added, lost or duplicated shows up even if no case
 * names it. An empty optional means the key has no text.
 */
#include "key_map.h"

#include <gtest/gtest.h>

#include <set>

#include "scalar_text.h"

namespace ruvelo {
namespace {

struct KeyCase {
  std::uint16_t code;
  bool shift;
  std::u32string_view expected;
};

class KeyMapEntries : public ::testing::TestWithParam<KeyCase> {};

// The ASSERT must come first, because the next line dereferences the optional. Comparing hex
// strings makes a failure show code points instead of combining marks.
TEST_P(KeyMapEntries, TypesTheLayoutsText) {
  const KeyCase& c = GetParam();
  const auto text = KeyMap::text(c.code, c.shift);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(hexScalars(*text), hexScalars(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Layout, KeyMapEntries,
    ::testing::Values(KeyCase{15, true, U"\u104E\u1004\u103A\u1038"}, KeyCase{15, false, U"\u1019"},
                      KeyCase{0, false, U"\u1031"}, KeyCase{0, true, U"\u1017"},
                      KeyCase{38, false, U"\u103C"}, KeyCase{38, true, U"\u1032"},
                      KeyCase{9, false, U"\u101C"}, KeyCase{3, false, U"\u103A"},
                      KeyCase{3, true, U"\u1039"}, KeyCase{28, true, U"*"},
                      KeyCase{43, true, U"\u104A"}, KeyCase{47, true, U"\u104B"},
                      KeyCase{50, false, U"\u1050"}, KeyCase{44, true, U"?"},
                      KeyCase{39, true, U"\""}, KeyCase{42, false, U"\u104F"}));

TEST(KeyMap, KeysOutsideTheLayoutHaveNoText) {
  for (std::uint16_t code : {49, 36, 48, 51, 53, 10, 51, 76, 123, 0xFFFF}) {
    EXPECT_FALSE(KeyMap::text(code, false).has_value()) << code;
    EXPECT_FALSE(KeyMap::text(code, true).has_value()) << code;
  }
  // The counter is wider than a key code on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
  // the loop would never end.
  for (unsigned code = 51; code <= 0xFFFF; ++code) {
    ASSERT_FALSE(KeyMap::text(static_cast<std::uint16_t>(code), false).has_value()) << code;
  }
}

TEST(KeyMap, HasFortySevenDistinctKeysWithOneScalarEachButShiftedR) {
  EXPECT_EQ(KeyMap::size(), 47u);
  std::set<std::u32string_view> texts;
  int keys = 0;
  for (std::uint16_t code = 0; code <= 50; ++code) {
    const auto unshifted = KeyMap::text(code, false);
    const auto shifted = KeyMap::text(code, true);
    // A key has text in both shift states or in neither, so testing one of them is enough before
    // both are dereferenced.
    ASSERT_EQ(unshifted.has_value(), shifted.has_value()) << code;
    if (!unshifted) continue;
    ++keys;
    EXPECT_EQ(unshifted->size(), 1u) << code;
    EXPECT_EQ(shifted->size(), code == 15 ? 4u : 1u) << code;
    texts.insert(*unshifted);
    texts.insert(*shifted);
  }
  EXPECT_EQ(keys, 47);
  // 47 keys times two shift states gives 94, and the set drops equal texts, so a smaller size
  // means two positions type the same thing.
  EXPECT_EQ(texts.size(), 94u) << "every text is typed by exactly one key position";
}

}  // namespace
}  // namespace ruvelo
