/*
 * Pins the edits the composer returns for each typed scalar, and the static helpers that order
 * marks. The composer keeps only the held-back marks; the caller owns the syllable, passes it in
 * on each call and applies the returned deletion and insertion. Table cases therefore prime the
 * held marks first and then type one scalar against a given syllable. Later tests cover backspace,
 * flush, finding the trailing marks, inserting and sorting by rank, and the mark and base classes.
 */
#include "myanmar_composer.h"

#include <gtest/gtest.h>

#include <optional>

#include "scalar_text.h"
#include "scalars.h"

namespace ruvelo {
namespace {

using testing::u;

// Folds the whole edit into one string, so a single comparison covers all three fields and a
// failure prints them as hex.
std::string describe(const EditAction& a) {
  return "(" + std::to_string(a.deleteCount) + ", [" + hexScalars(a.insert) + "], [" +
         hexScalars(a.pending) + "])";
}

// One keystroke and the edit it must return. For example, UuStaysAfterAsatBeforeVisarga starts
// from 1014 103A 1038, deletes 2 scalars and inserts 103A 1030 1038, so the caller ends up with
// 1014 103A 1030 1038.
struct TypeCase {
  const char* name;
  const char* primed;  // typed first with an empty syllable, to fill `pending`
  const char* before;  // the caller's syllable
  char32_t x;
  // When true, E typed before its consonant is held back until the consonant arrives. When false,
  // E is handled like the other marks and goes straight into the syllable.
  bool visualOrder;
  // Overrides visual order for this one call: E typed after 1000 102C is then placed in front of
  // 102C instead of being held.
  bool attach;
  EditAction expected;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class ComposerType : public ::testing::TestWithParam<TypeCase> {};

// The edits returned while priming are dropped, since only the held marks they leave behind
// matter. The last check ties the returned pending text to the composer's own state, so the two
// can't drift apart.
TEST_P(ComposerType, ReturnsTheEdit) {
  const TypeCase& c = GetParam();
  MyanmarComposer composer(c.visualOrder);
  for (char32_t p : u(c.primed)) composer.type(p, U"", false);
  const EditAction action = composer.type(c.x, u(c.before), c.attach);
  EXPECT_EQ(describe(action), describe(c.expected));
  EXPECT_EQ(hexScalars(composer.pending()), hexScalars(action.pending));
}

// Takes its arguments in the order describe() prints them: scalars to delete from the end of the
// syllable, text to insert, marks still held.
EditAction edit(std::ptrdiff_t deleteCount, const char* insert, const char* pending) {
  return EditAction{deleteCount, u(insert), u(pending)};
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ComposerType,
    ::testing::Values(
        TypeCase{"EHeldBack", "", "", 0x1031, true, false, edit(0, "", "1031")},
        TypeCase{"EHeldBackEvenAfterConsonant", "", "1000", 0x1031, true, false,
                 edit(0, "", "1031")},
        TypeCase{"ConsonantTakesHeldE", "1031", "", 0x1000, true, false, edit(0, "1000 1031", "")},
        TypeCase{"HeldMarksSortedByRank", "1031 103C", "", 0x1000, true, false,
                 edit(0, "1000 103C 1031", "")},
        TypeCase{"RepeatedHeldEIsKeptOnce", "1031", "", 0x1031, true, false, edit(0, "", "1031")},
        TypeCase{"MarkJoinsPendingInRankOrder", "1031", "", 0x102C, true, false,
                 edit(0, "", "1031 102C")},
        TypeCase{"ConsonantTakesPendingEAndAa", "1031 102C", "", 0x1000, true, false,
                 edit(0, "1000 1031 102C", "")},
        TypeCase{"IMovesBeforeU", "", "1000 102F", 0x102D, true, false, edit(1, "102D 102F", "")},
        TypeCase{"UStaysAfterAsat", "", "1014 103A", 0x102F, true, false, edit(0, "102F", "")},
        TypeCase{"UuStaysAfterAsatBeforeVisarga", "", "1014 103A 1038", 0x1030, true, false,
                 edit(2, "103A 1030 1038", "")},
        TypeCase{"DotBelowMovesBeforeAsat", "", "1000 103A", 0x1037, true, false,
                 edit(1, "1037 103A", "")},
        TypeCase{"RaAttachesAfterConsonantAndAa", "", "1000 102C", 0x103C, true, false,
                 edit(1, "103C 102C", "")},
        TypeCase{"RaAttachesToBareConsonant", "", "1000", 0x103C, true, false, edit(0, "103C", "")},
        TypeCase{"YaMovesBeforeStoredE", "", "1000 1031", 0x103B, true, false,
                 edit(1, "103B 1031", "")},
        TypeCase{"RaHeldWithNothingToAttachTo", "", "", 0x103C, true, false, edit(0, "", "103C")},
        TypeCase{"RaHeldAfterSpace", "", "0020", 0x103C, true, false, edit(0, "", "103C")},
        TypeCase{"RaHeldAfterDigit", "", "1041", 0x103C, true, false, edit(0, "", "103C")},
        TypeCase{"RaHeldWhilePendingEvenAfterConsonant", "1031", "1000", 0x103C, true, false,
                 edit(0, "", "103C 1031")},
        TypeCase{"RepeatedMarkDropped", "", "1000 102C", 0x102C, true, false, edit(0, "", "")},
        TypeCase{"MarkWithoutBaseEmittedAsTyped", "", "", 0x102C, true, false, edit(0, "102C", "")},
        TypeCase{"MarkAfterViramaEmittedAsTyped", "", "1000 1039", 0x102C, true, false,
                 edit(0, "102C", "")},
        TypeCase{"DigitTakesPendingInFront", "1031", "", 0x1041, true, false,
                 edit(0, "1031 1041", "")},
        TypeCase{"LatinTakesPendingInFront", "103C 1031", "", U'a', true, false,
                 edit(0, "103C 1031 0061", "")},
        TypeCase{"ViramaIsNotAMark", "1031", "1004 103A", 0x1039, true, false,
                 edit(0, "1031 1039", "")},
        TypeCase{"NewConsonantWithoutPending", "", "1000", 0x1001, true, false,
                 edit(0, "1001", "")},
        TypeCase{"LogicalOrderTreatsEAsMark", "", "1000", 0x1031, false, false,
                 edit(0, "1031", "")},
        TypeCase{"AttachTreatsEAsMark", "", "1000 102C", 0x1031, true, true,
                 edit(1, "1031 102C", "")}),
    [](const auto& test) { return std::string(test.param.name); });

// Deletion follows rank order, not typing order: E was typed first but sorts last, so it is
// removed first. Emptying the held marks still returns an edit, which tells the caller to refresh
// what it shows; nullopt means there was nothing held and the key is not the composer's to handle.
TEST(Composer, BackspaceRemovesHeldMarksOneByOneThenHasNothing) {
  MyanmarComposer composer;
  composer.type(0x1031, U"", false);
  composer.type(0x103C, U"", false);
  ASSERT_EQ(hexScalars(composer.pending()), "103C 1031");
  EXPECT_EQ(composer.backspace(), edit(0, "", "103C"));
  EXPECT_EQ(composer.backspace(), edit(0, "", ""));
  EXPECT_EQ(composer.backspace(), std::nullopt);
}

// The second flush must return nullopt. If the held marks survived the first one, they would be
// inserted twice.
TEST(Composer, FlushEmitsHeldMarksOnce) {
  MyanmarComposer composer;
  EXPECT_EQ(composer.flush(), std::nullopt);
  composer.type(0x1031, U"", false);
  EXPECT_EQ(composer.flush(), edit(0, "1031", ""));
  EXPECT_EQ(composer.pending(), U"");
  EXPECT_EQ(composer.flush(), std::nullopt);
}

struct TrailingCase {
  const char* text;
  // Nullopt and the empty string differ: nullopt means no base stands before the marks, while ""
  // means the text ends with a base that has no marks yet and can still take one.
  std::optional<const char*> marks;
};

TEST(Composer, TrailingMarks) {
  const TrailingCase cases[] = {
      {"", std::nullopt},
      {"102C", std::nullopt},  // only marks
      {"1000", ""},            // ends with the base itself
      {"1000 103B 102C", "103B 102C"},
      {"1019 1000 1031", "1031"},        // only the last run counts
      {"0061 102C", std::nullopt},       // not a base before the marks
      {"1000 1039 102C", std::nullopt},  // virama is neither mark nor base
      {"103F 1037", "1037"},
      {"104E", ""},
      {"102A 1038", "1038"},
      {"1040 102C", std::nullopt},  // a digit is not a base
  };
  for (const TrailingCase& c : cases) {
    const auto marks = MyanmarComposer::trailingMarks(u(c.text));
    // Stops the test on a mismatch, so the check of marks below also guards the dereference of
    // c.marks.
    ASSERT_EQ(marks.has_value(), c.marks.has_value()) << c.text;
    if (marks) {
      EXPECT_EQ(hexScalars(*marks), hexScalars(u(*c.marks))) << c.text;
    }
  }
}

// The new mark goes in front of the trailing marks that outrank it and behind those of equal or
// lower rank. With 103B 102C, adding 103D passes 102C but not 103B, giving 103B 103D 102C. The U
// vowels are the exception, as they stay behind an ASAT.
TEST(Composer, InsertMark) {
  struct Case {
    const char* marks;
    char32_t x;
    const char* expected;
  };
  const Case cases[] = {
      {"", 0x102D, "102D"},
      {"102F", 0x102D, "102D 102F"},
      {"102D", 0x102E, "102D 102E"},  // equal rank goes after
      {"103B 102C", 0x103D, "103B 103D 102C"},
      {"103A", 0x102F, "103A 102F"},  // U never jumps an ASAT
      {"103A 1038", 0x102F, "103A 102F 1038"},
      {"103A", 0x1037, "1037 103A"},  // other marks do
      {"1031 102C 1038", 0x103B, "103B 1031 102C 1038"},
      {"1039", 0x102C, "1039 102C"},  // stops at a non-mark
      {"102C", U'a', "0061 102C"},    // rank 0 goes before every mark
  };
  for (const Case& c : cases) {
    // The cast makes the scalar print as a hex number in the failure message.
    EXPECT_EQ(hexScalars(MyanmarComposer::insertMark(u(c.marks), c.x)), hexScalars(u(c.expected)))
        << c.marks << " + " << std::hex << static_cast<unsigned>(c.x);
  }
}

// Equal ranks must keep their order: 102E 102D stays as typed while 103B moves to the front and
// 1032 to the end.
TEST(Composer, SortMarksIsStableByRank) {
  EXPECT_EQ(hexScalars(MyanmarComposer::sortMarks(u("1031 103C"))), "103C 1031");
  EXPECT_EQ(hexScalars(MyanmarComposer::sortMarks(u("102E 102D 1032 103B"))),
            "103B 102E 102D 1032");
  // Scalars that are not marks sort before all marks and keep their own order, so a and b come out
  // first.
  EXPECT_EQ(hexScalars(MyanmarComposer::sortMarks(u("1038 0061 102C 0062"))),
            "0061 0062 102C 1038");
}

// Counts marks over the whole Myanmar block, so a mark added to or lost from the rank table fails
// here even if no other case uses it. The virama is neither mark nor base, which is what stops
// marks from being reordered across it. 104B and 104C pin two neighbours that fall on opposite
// sides of the base test.
TEST(Composer, RankTableHasSixteenMarksAndNoVirama) {
  int marks = 0;
  for (char32_t x = 0x1000; x <= 0x109F; ++x) marks += MyanmarComposer::isMark(x) ? 1 : 0;
  EXPECT_EQ(marks, 16);
  EXPECT_FALSE(MyanmarComposer::isMark(0x1039));
  EXPECT_FALSE(MyanmarComposer::isBase(0x1039));
  EXPECT_TRUE(MyanmarComposer::isBase(0x103F));
  EXPECT_FALSE(MyanmarComposer::isBase(0x104B));
  EXPECT_TRUE(MyanmarComposer::isBase(0x104C));
}

}  // namespace
}  // namespace ruvelo
