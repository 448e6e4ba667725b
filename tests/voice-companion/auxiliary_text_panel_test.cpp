// The voice panel as the input method's auxiliary text, for sessions without a display.

#include "auxiliary_text_panel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "manual_dispatcher.h"

namespace ruvelo {
namespace {

using testing::ManualDispatcher;

// The last return catches whatever is neither listening, writing nor idle, so a message phase
// becomes "Voice typing" with the message as its subtitle. Idle gives two empty strings, for which
// auxiliaryText returns an empty text.
PhaseWording wordsFor(const Phase& phase) {
  if (phase.isListening()) return {"Listening", "Esc to cancel"};
  if (phase.isWriting()) return {"Writing", ""};
  if (phase.isIdle()) return {};
  return {"Voice typing", phase.text()};
}

std::string repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The limit is 80 characters with the ellipsis counted, so a longer preview keeps at most its last
// 79. For the 90-character preview the cut falls at 90 - 79 = 11, which is the space after "w02";
// the text shown therefore resumes at index 12 with "w03".
TEST(AuxiliaryText, TitleAndSubtitleThenTheTailOfThePreview) {
  // 90 characters: "w00 w01 ... w21 w2" (each word 3 characters and a space).
  std::string longPreview;
  for (int i = 0; longPreview.size() < 90; ++i) {
    // The padding zero keeps each word at three characters, so the words start at multiples of
    // four and the expected cut can be worked out by hand. The loop stops at 92 characters, after
    // 23 words.
    longPreview += (i < 10 ? "w0" : "w") + std::to_string(i) + " ";
  }
  longPreview.resize(90);
  struct Case {
    const char* name;
    PhaseWording wording;
    std::string preview;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"phase only", {"Listening", "Esc to cancel"}, "", "Listening \u2014 Esc to cancel"},
      {"with a preview", {"Listening", "Esc"}, "abc", "Listening \u2014 Esc\nabc"},
      {"no subtitle", {"Writing", ""}, "abc", "Writing\nabc"},
      {"nothing", {}, "", ""},
      {"a preview at the limit is whole",
       {"T", ""},
       std::string(80, 'x'),
       "T\n" + std::string(80, 'x')},
      {"a long preview loses its head, up to a word",
       {"T", ""},
       longPreview,
       "T\n\u2026" + longPreview.substr(longPreview.find(' ', 11) + 1)},
      {"without a space nearby the cut is at the limit",
       {"T", ""},
       std::string(100, 'x'),
       "T\n\u2026" + std::string(79, 'x')},
      {"characters, not bytes, are counted",
       {"T", ""},
       repeat("\u1000", 85),
       "T\n\u2026" + repeat("\u1000", 79)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(auxiliaryText(c.wording, c.preview), c.expected) << c.name;
  }
}

// The panel's callback appends to shown, so shown is declared before panel: it is built first and
// destroyed last.
class AuxiliaryPanel : public ::testing::Test {
 protected:
  ManualDispatcher dispatch;
  std::shared_ptr<VoiceState> state = VoiceState::create(dispatch);
  std::vector<std::optional<std::string>> shown;
  AuxiliaryTextPanel panel{
      state, wordsFor, [this](const std::optional<std::string>& text) { shown.push_back(text); }};
};

// Eight calls from the first orderFront on leave five entries. The level change repeats no text,
// the text set after orderOut is not shown, and the second orderOut adds no second nullopt.
TEST_F(AuxiliaryPanel, FollowsTheStateOnlyWhileShown) {
  state->setPhase(Phase::listening());
  EXPECT_TRUE(shown.empty()) << "nothing before the session shows the panel";

  panel.orderFront();
  state->setLevel(0.5f);
  state->setText("one");
  state->setText("one two");
  state->setPhase(Phase::writing());
  panel.orderOut();
  state->setText("later");
  panel.orderOut();

  using Shown = std::vector<std::optional<std::string>>;
  EXPECT_EQ(shown,
            (Shown{"Listening \u2014 Esc to cancel", "Listening \u2014 Esc to cancel\none",
                   "Listening \u2014 Esc to cancel\none two", "Writing\none two", std::nullopt}));
}

// The preview set before the message phase stays below the message, since changing the phase does
// not clear the text.
TEST_F(AuxiliaryPanel, AMessageKeepsTheLastTextAndShowingAgainRepeatsIt) {
  state->setText("old words");
  state->setPhase(Phase::message("The microphone could not start."));
  panel.orderFront();
  panel.orderFront();
  // This has to be an ASSERT, because the next line reads shown[1].
  ASSERT_EQ(shown.size(), 2u) << "each orderFront puts the text up, as on a new engine";
  EXPECT_EQ(shown[1], "Voice typing \u2014 The microphone could not start.\nold words");
}

TEST_F(AuxiliaryPanel, HasNoScreenSoTheSessionNeverMovesIt) {
  EXPECT_FALSE(panel.mainScreenArea());
  EXPECT_TRUE(panel.screenAreas().empty());
}

}  // namespace
}  // namespace ruvelo
