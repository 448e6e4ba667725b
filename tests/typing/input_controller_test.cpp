#include "input_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "key_trace.h"
#include "scalars.h"

namespace ruvelo {
namespace {

using testing::pressKeys;
using testing::TracingField;
using testing::u;
using Lines = std::vector<std::string>;

// Keys as ruvelo-cli takes them; the expected lines are every client call and passed-on key, ending
// with the calls of a final commit.
struct SequenceCase {
  const char* name;
  const char* keys;
  Lines expected;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << "keys " << c.keys; }

class KeySequences : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(KeySequences, MakeExactlyTheseClientCalls) {
  const SequenceCase& c = GetParam();
  TracingField field;
  InputController controller(&field);
  pressKeys(controller, field, c.keys);
  controller.commitAll();
  EXPECT_EQ(field.lines, c.expected);
  EXPECT_EQ(field.marked(), U"");
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, KeySequences,
    ::testing::Values(
        SequenceCase{"HeldEThenConsonantThenNextSyllableThenSpace",
                     "0 32 32 49",
                     {"marked 1031", "marked 1000 1031", "insert 1000 1031", "marked 1000",
                      "insert 1000", "pass 49"}},
        SequenceCase{
            "VowelIMovesInFrontOfU",
            "32 40 2",
            {"marked 1000", "marked 1000 102F", "marked 1000 102D 102F", "insert 1000 102D 102F"}},
        SequenceCase{"DigitCommitsWithSyllableInOneCall",
                     "32 18",
                     {"marked 1000", "insert 1000 1041", "marked"}},
        SequenceCase{"ShiftedRTypesAWordAcrossTwoSyllables",
                     "shift+15",
                     {"insert 104E", "marked 1004 103A 1038", "insert 1004 103A 1038"}},
        SequenceCase{
            "DeleteRemovesHeldMarkThenPasses", "0 51 51", {"marked 1031", "marked", "pass 51"}},
        SequenceCase{"DeleteWithShiftOrFunctionIsPlainDelete",
                     "32 0 shift+51 fn+51 fn+51",
                     {"marked 1000", "marked 1000 1031", "marked 1000", "marked", "pass fn+51"}},
        SequenceCase{"DeleteWithOptionOrCommandCommitsAndPasses",
                     "32 opt+51 32 cmd+51",
                     {"marked 1000", "insert 1000", "pass opt+51", "marked 1000", "insert 1000",
                      "pass cmd+51"}},
        SequenceCase{"DeleteWithControlCommitsAndPasses",
                     "32 ctrl+shift+51",
                     {"marked 1000", "insert 1000", "pass ctrl+shift+51"}},
        SequenceCase{"OptionWithALayoutKeyCommitsAndPasses",
                     "0 32 opt+0",
                     {"marked 1031", "marked 1000 1031", "insert 1000 1031", "pass opt+0"}},
        SequenceCase{"OptionVWithoutVoiceTypingIsAnOrdinaryChord",
                     "32 opt+9",
                     {"marked 1000", "insert 1000", "pass opt+9"}},
        SequenceCase{"ReturnCommitsAndPasses", "32 36", {"marked 1000", "insert 1000", "pass 36"}},
        SequenceCase{"CommandShortcutCommitsFirst",
                     "32 cmd+8",
                     {"marked 1000", "insert 1000", "pass cmd+8"}},
        SequenceCase{"HeldMarkAloneIsCommittedBeforeAPassedKey",
                     "0 48",
                     {"marked 1031", "insert 1031", "pass 48"}},
        SequenceCase{
            "KeysOutsideTheLayoutPassWithoutCalls",
            "49 36 48 53 10 76 fn+123",
            {"pass 49", "pass 36", "pass 48", "pass 53", "pass 10", "pass 76", "pass fn+123"}},
        SequenceCase{"CapsLockDoesNotShift",
                     "caps+0 caps+shift+0",
                     {"marked 1031", "marked 1017 1031", "insert 1017 1031"}},
        SequenceCase{"RepeatedEIsKeptOnce",
                     "0 0 32",
                     {"marked 1031", "marked 1031", "marked 1000 1031", "insert 1000 1031"}},
        SequenceCase{"HeldEBeforeDigitGoesOutUnattached",
                     "0 18",
                     {"marked 1031", "insert 1031 1041", "marked"}},
        SequenceCase{"MyanmarSectionMarkEndsTheSyllable",
                     "32 shift+47",
                     {"marked 1000", "insert 1000 104B", "marked"}},
        SequenceCase{"AsciiFromTheLayoutEndsTheSyllable",
                     "32 shift+28",
                     {"marked 1000", "insert 1000 002A", "marked"}}),
    [](const auto& test) { return std::string(test.param.name); });

// Words typed the way a Burmese typist types them: E and medial RA before their consonant, other
// marks after it in whatever order the hand finds them.
INSTANTIATE_TEST_SUITE_P(
    Words, KeySequences,
    ::testing::Values(
        SequenceCase{"Kyaung",  // ကြောင်း: E, RA, KA, AA, NGA, ASAT, VISARGA
                     "0 38 32 46 34 3 41",
                     {"marked 1031", "marked 103C 1031", "marked 1000 103C 1031",
                      "marked 1000 103C 1031 102C", "insert 1000 103C 1031 102C", "marked 1004",
                      "marked 1004 103A", "marked 1004 103A 1038", "insert 1004 103A 1038"}},
        SequenceCase{"Myanmar",  // မြန်မာ: RA, MA, NA, ASAT, MA, AA
                     "38 15 14 3 15 46",
                     {"marked 103C", "marked 1019 103C", "insert 1019 103C", "marked 1014",
                      "marked 1014 103A", "insert 1014 103A", "marked 1019", "marked 1019 102C",
                      "insert 1019 102C"}},
        SequenceCase{"KyayZu",  // ကျေး: E, KA, YA (moves in front of E), VISARGA
                     "0 32 1 41",
                     {"marked 1031", "marked 1000 1031", "marked 1000 103B 1031",
                      "marked 1000 103B 1031 1038", "insert 1000 103B 1031 1038"}},
        SequenceCase{
            "KoWithUTypedFirst",  // ကို typed KA, U, I
            "32 40 2",
            {"marked 1000", "marked 1000 102F", "marked 1000 102D 102F", "insert 1000 102D 102F"}},
        SequenceCase{
            "RaTypedAfterItsConsonant",  // ကြာ typed KA, AA, RA
            "32 46 38",
            {"marked 1000", "marked 1000 102C", "marked 1000 103C 102C", "insert 1000 103C 102C"}},
        SequenceCase{"Mingala",  // မင်္ဂလာ: kinzi with a virama
                     "15 34 3 shift+3 shift+41 9 46",
                     {"marked 1019", "insert 1019", "marked 1004", "marked 1004 103A",
                      "marked 1004 103A 1039", "insert 1004 103A 1039", "marked 1002",
                      "insert 1002", "marked 101C", "marked 101C 102C", "insert 101C 102C"}},
        SequenceCase{"KanWithDotBelowTypedAfterAsat",  // ကန့်: the dot goes in front of the ASAT
                     "32 14 3 4",
                     {"marked 1000", "insert 1000", "marked 1014", "marked 1014 103A",
                      "marked 1014 1037 103A", "insert 1014 1037 103A"}},
        SequenceCase{"TwoWordsWithASpace",  // မြန်မာ စာ
                     "38 15 14 3 15 46 49 35 46",
                     {"marked 103C", "marked 1019 103C", "insert 1019 103C", "marked 1014",
                      "marked 1014 103A", "insert 1014 103A", "marked 1019", "marked 1019 102C",
                      "insert 1019 102C", "pass 49", "marked 1005", "marked 1005 102C",
                      "insert 1005 102C"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(InputController, FieldEndsWithTheWordsTyped) {
  TracingField field;
  InputController controller(&field);
  pressKeys(controller, field, "38 15 14 3 15 46 49 0 38 32 46 34 3 41 shift+47");
  controller.commitAll();
  EXPECT_EQ(utf32ToUtf8(field.text()), "မြန်မာ ကြောင်း။");
}

TEST(InputController, WithoutAClientStateStillChangesAndCommitsLater) {
  InputController controller(nullptr);
  for (const char* token : {"0", "32", "32", "0"}) {
    EXPECT_TRUE(controller.handleEvent(testing::parseKey(token))) << token;
  }
  // The first syllable was given to a missing client and is gone; the second stays.
  EXPECT_EQ(hexScalars(controller.syllable()), "1000");
  EXPECT_EQ(hexScalars(controller.pending()), "1031");
  EXPECT_TRUE(controller.handleEvent(testing::parseKey("51")));
  EXPECT_EQ(controller.pending(), U"");

  TracingField field;
  controller.setClient(&field);
  controller.commitAll();
  EXPECT_EQ(field.lines, (Lines{"insert 1000"}));
}

TEST(InputController, DeactivationAndCommitCompositionCommitHeldMarksUnattached) {
  TracingField field;
  InputController controller(&field);
  pressKeys(controller, field, "32 0");
  controller.deactivateServer();
  pressKeys(controller, field, "38");
  controller.commitComposition();
  controller.commitComposition();  // nothing left: no call
  EXPECT_EQ(field.lines, (Lines{"marked 1000", "marked 1000 1031", "insert 1000 1031",
                                "marked 103C", "insert 103C"}));
}

TEST(InputController, OnlyKeyDownEventsAreHandled) {
  TracingField field;
  InputController controller(&field);
  EXPECT_EQ(InputController::kRecognizedEvents, 1024u);
  for (EventType type : {EventType::keyUp, EventType::flagsChanged}) {
    EXPECT_FALSE(controller.handleEvent(KeyEvent{type, 0, 32}));
  }
  EXPECT_TRUE(field.lines.empty());
  EXPECT_EQ(InputController::current(), nullptr) << "other events do not make a controller current";
}

TEST(InputController, CurrentFollowsKeysAndActivationAndEmptiesOnDestruction) {
  auto first = std::make_unique<InputController>();
  auto second = std::make_unique<InputController>();
  EXPECT_EQ(InputController::current(), nullptr);
  first->handleEvent(testing::parseKey("49"));  // even a key that is passed on
  EXPECT_EQ(InputController::current(), first.get());
  second->activateServer();
  EXPECT_EQ(InputController::current(), second.get());
  second->deactivateServer();
  EXPECT_EQ(InputController::current(), second.get()) << "deactivation does not clear it";
  first.reset();
  EXPECT_EQ(InputController::current(), second.get());
  second.reset();
  EXPECT_EQ(InputController::current(), nullptr);
}

TEST(InputController, VoiceSessionCommitsThenGivesRecognisedText) {
  TracingField field;
  InputController controller(&field);
  pressKeys(controller, field, "0 38 32");
  InputController* target = InputController::current();
  ASSERT_EQ(target, &controller);
  target->commitAll();
  target->give(std::string_view("မြန်မာ"));
  target->give(std::string_view(""));
  target->give(std::u32string_view(U""));
  EXPECT_EQ(field.lines, (Lines{"marked 1031", "marked 103C 1031", "marked 1000 103C 1031",
                                "insert 1000 103C 1031", "insert 1019 103C 1014 103A 1019 102C"}));
}

}  // namespace
}  // namespace ruvelo
