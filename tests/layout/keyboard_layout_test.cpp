#include "keyboard_layout.h"

#include <gtest/gtest.h>

#include <map>

#include "key_map.h"
#include "scalar_text.h"

namespace ruvelo::layout {
namespace {

const KeyboardLayout& model() {
  static const KeyboardLayout built = buildKeyboardLayout();
  return built;
}

std::map<std::uint16_t, const KeyCap*> capsByCode() {
  std::map<std::uint16_t, const KeyCap*> caps;
  for (const KeyboardRow& row : model().rows) {
    for (const KeyCap& cap : row.keys) {
      EXPECT_TRUE(caps.emplace(cap.keyCode, &cap).second) << "key " << cap.keyCode << " twice";
    }
  }
  return caps;
}

TEST(KeyboardLayoutTest, EveryKeyOfTheMapAppearsOnceWithItsTextOnBothLayers) {
  const auto caps = capsByCode();
  EXPECT_EQ(caps.size(), KeyMap::size());
  for (const std::uint16_t code : KeyMap::keyCodes()) {
    const auto found = caps.find(code);
    ASSERT_NE(found, caps.end()) << "key " << code << " missing";
    EXPECT_EQ(found->second->plain, *KeyMap::text(code, false)) << "key " << code;
    EXPECT_EQ(found->second->shifted, *KeyMap::text(code, true)) << "key " << code;
  }
  for (const KeyboardRow& row : model().rows) {
    double width = row.leadingWidth + row.trailingWidth;
    for (const KeyCap& cap : row.keys) width += cap.width;
    EXPECT_DOUBLE_EQ(width, 15) << "rows of a US keyboard are equally long";
  }
}

TEST(KeyboardLayoutTest, LabelsPutMarksOnADottedCircleAndFlagTheKeysTypedFirst) {
  struct Case {
    std::uint16_t code;
    bool shift;
    std::u32string label;
    bool typedFirst;
  };
  const Case cases[] = {
      {0, false, U"\u25CC\u1031", true},    // A: vowel sign E, typed before its consonant
      {38, false, U"\u25CC\u103C", true},   // J: medial RA, typed before its consonant
      {38, true, U"\u25CC\u1032", false},   // J shifted: vowel sign AI
      {3, true, U"\u25CC\u1039", false},    // F shifted: virama (no rank, still combining)
      {46, false, U"\u25CC\u102C", false},  // M: a spacing vowel sign
      {32, false, U"\u1000", false},        // U: a consonant stands alone
      {15, true, U"\u104E\u1004\u103A\u1038", false},  // R shifted: a whole word
      {43, false, U",", false},
  };
  const auto caps = capsByCode();
  int typedFirstKeys = 0;
  for (const auto& [code, cap] : caps)
    typedFirstKeys += cap->plainTypedFirst + cap->shiftedTypedFirst;
  EXPECT_EQ(typedFirstKeys, 2) << "only vowel sign E and medial RA are typed first";
  for (const Case& c : cases) {
    const KeyCap& cap = *caps.at(c.code);
    EXPECT_EQ(hexScalars(c.shift ? cap.shiftedLabel : cap.plainLabel), hexScalars(c.label))
        << "key " << c.code << (c.shift ? " shifted" : "");
    EXPECT_EQ(c.shift ? cap.shiftedTypedFirst : cap.plainTypedFirst, c.typedFirst)
        << "key " << c.code;
  }
}

TEST(KeyboardLayoutTest, EveryHowToSequenceTypesExactlyItsText) {
  ASSERT_EQ(model().howTo.size(), 6u) << "every hard case is typeable";
  for (const HowToEntry& entry : model().howTo) {
    ASSERT_FALSE(entry.keys.empty()) << entry.title;
    EXPECT_EQ(hexScalars(typeKeys(entry.keys)), hexScalars(entry.text)) << entry.title;
  }
}

TEST(KeyboardLayoutTest, SearchFindsTheVisualOrderSequences) {
  struct Case {
    std::u32string target;
    std::vector<KeyStroke> keys;
  };
  const Case cases[] = {
      {U"\u1026", {{46, true}}},
      // ေ and ြ first, then the consonant, then the vowel: the way the word is seen.
      {U"\u1000\u103C\u1031\u102C", {{0, false}, {38, false}, {32, false}, {46, false}}},
      // Kinzi: NGA, ASAT, virama, then the stacked consonant.
      {U"\u1019\u1004\u103A\u1039\u1002\u101C\u102C",
       {{15, false}, {34, false}, {3, false}, {3, true}, {41, true}, {9, false}, {46, false}}},
      // A mark typed after its consonant is put in its place: KA, U then I gives KA I U.
      {U"\u1000\u102D\u102F", {{32, false}, {2, false}, {40, false}}},
  };
  for (const Case& c : cases) {
    const auto keys = findKeySequence(c.target, 8);
    ASSERT_TRUE(keys) << hexScalars(c.target);
    EXPECT_EQ(*keys, c.keys) << hexScalars(c.target);
    EXPECT_EQ(typeKeys(*keys), c.target);
  }
}

TEST(KeyboardLayoutTest, SearchGivesUpOnTextTheLayoutCannotType) {
  EXPECT_FALSE(findKeySequence(U"", 8));
  EXPECT_FALSE(findKeySequence(U"a", 8));                   // not in the layout
  EXPECT_FALSE(findKeySequence(U"\u1000\u1000\u1000", 2));  // longer than the bound
  // A lone vowel sign E is held back after its key: no sequence leaves it shown and settled
  // except one that ends the syllable with a non-mark.
  EXPECT_FALSE(findKeySequence(U"\u1031", 3));
}

}  // namespace
}  // namespace ruvelo::layout
