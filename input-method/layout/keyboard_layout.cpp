#include "keyboard_layout.h"

#include <unicode/uchar.h>

#include <utility>

#include "key_map.h"
#include "myanmar_composer.h"
#include "user_texts.h"

namespace ruvelo::layout {
namespace {

// The US keyboard's shape: the key codes of each row with their US legends, and the keys around
// them that the layout leaves alone. Every row is 15 key widths long.
struct Position {
  std::uint16_t code;
  const char* legend;
  double width = 1;
};

struct RowShape {
  const char* leading;
  double leadingWidth;
  std::vector<Position> keys;
  const char* trailing;
  double trailingWidth;
};

const std::vector<RowShape>& rowShapes() {
  static const std::vector<RowShape> shapes = {
      {"",
       0,
       {{50, "`"},
        {18, "1"},
        {19, "2"},
        {20, "3"},
        {21, "4"},
        {23, "5"},
        {22, "6"},
        {26, "7"},
        {28, "8"},
        {25, "9"},
        {29, "0"},
        {27, "-"},
        {24, "="}},
       "Backspace",
       2},
      {"Tab",
       1.5,
       {{12, "Q"},
        {13, "W"},
        {14, "E"},
        {15, "R"},
        {17, "T"},
        {16, "Y"},
        {32, "U"},
        {34, "I"},
        {31, "O"},
        {35, "P"},
        {33, "["},
        {30, "]"},
        {42, "\\", 1.5}},
       "",
       0},
      {"Caps Lock",
       1.75,
       {{0, "A"},
        {1, "S"},
        {2, "D"},
        {3, "F"},
        {5, "G"},
        {4, "H"},
        {38, "J"},
        {40, "K"},
        {37, "L"},
        {41, ";"},
        {39, "'"}},
       "Enter",
       2.25},
      {"Shift",
       2.25,
       {{6, "Z"},
        {7, "X"},
        {8, "C"},
        {9, "V"},
        {11, "B"},
        {45, "N"},
        {46, "M"},
        {43, ","},
        {47, "."},
        {44, "/"}},
       "Shift",
       2.75},
  };
  return shapes;
}

// The hard cases the list explains; their key sequences are worked out by typing.
struct HardCase {
  const char* title;
  std::u32string_view text;
};

constexpr HardCase kHardCases[] = {
    {N_("Vowel \u1026"), U"\u1026"},
    {N_("Letter \u1009"), U"\u1009"},
    {N_("Great sa \u103F"), U"\u103F"},
    {N_("The word \u104E\u1004\u103A\u1038"), U"\u104E\u1004\u103A\u1038"},
    {N_("Kinzi, as in \u1019\u1004\u103A\u1039\u1002\u101C\u102C"),
     U"\u1019\u1004\u103A\u1039\u1002\u101C\u102C"},
    {N_("Typed before the consonant, as in \u1000\u103C\u1031\u102C"), U"\u1000\u103C\u1031\u102C"},
};

// Every hard case fits in this many keys; the bound keeps a broken layout from searching long.
constexpr std::size_t kMaxKeys = 8;

bool isCombining(char32_t x) {
  const auto type = u_charType(static_cast<UChar32>(x));
  return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}

// Whether the composer holds `text` back until a consonant arrives, as it does for ေ and ြ typed
// at the start of a syllable.
bool typedFirst(std::u32string_view text) {
  if (text.size() != 1) return false;
  MyanmarComposer composer;
  return !composer.type(text.front(), U"", false).pending.empty();
}

KeyCap keyCap(const Position& position) {
  KeyCap cap;
  cap.keyCode = position.code;
  cap.legend = position.legend;
  cap.width = position.width;
  cap.plain = KeyMap::text(position.code, false).value_or(U"");
  cap.shifted = KeyMap::text(position.code, true).value_or(U"");
  cap.plainLabel = onDottedCircle(cap.plain);
  cap.shiftedLabel = onDottedCircle(cap.shifted);
  cap.plainTypedFirst = typedFirst(cap.plain);
  cap.shiftedTypedFirst = typedFirst(cap.shifted);
  return cap;
}

}  // namespace

std::u32string onDottedCircle(std::u32string_view text) {
  std::u32string label(text);
  if (!label.empty() && isCombining(label.front())) label.insert(label.begin(), U'\u25CC');
  return label;
}

KeyboardLayout buildKeyboardLayout() {
  KeyboardLayout layout;
  for (const RowShape& shape : rowShapes()) {
    KeyboardRow row{shape.leading, shape.leadingWidth, {}, shape.trailing, shape.trailingWidth};
    for (const Position& position : shape.keys) row.keys.push_back(keyCap(position));
    layout.rows.push_back(std::move(row));
  }
  for (const HardCase& hard : kHardCases) {
    auto keys = findKeySequence(hard.text, kMaxKeys);
    if (!keys) continue;
    std::u32string typed = typeKeys(*keys);
    layout.howTo.push_back(HowToEntry{hard.title, std::move(typed), std::move(*keys)});
  }
  return layout;
}

}  // namespace ruvelo::layout
