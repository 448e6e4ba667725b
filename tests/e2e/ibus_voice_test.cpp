// Voice typing through a real IBus daemon: RuveloInput runs with the file-backed capture playing
// the tone sample and the tone test model (RUVELO_TEST_CAPTURE_FILE, RUVELO_TEST_RESOURCES), so the
// recognised text is known. Run inside ibus_session.sh; skipped anywhere else.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ibus_test_client.h"

namespace ruvelo::e2e {
namespace {

using Lines = std::vector<std::string>;
using std::chrono::milliseconds;
// An upper bound for waits on the engine, not a delay: waitUntil() returns as soon as its
// condition holds.
constexpr auto kTimeout = std::chrono::seconds(60);
// The sample lasts 3.6 s and plays at RUVELO_TEST_CAPTURE_SPEED (8) times real time.
constexpr auto kPlayback = milliseconds(1500);

std::u32string toScalars(const std::string& utf8) {
  std::u32string out;
  const gchar* p = utf8.c_str();
  while (*p != '\0') {
    out += g_utf8_get_char(p);
    p = g_utf8_next_char(p);
  }
  return out;
}

// Only the first line counts, without its newline. The file must be readable, as a failed read
// gives an empty string.
std::u32string sampleText() {
  std::ifstream in(RUVELO_TONE_SAMPLE_TEXT);
  std::string line;
  std::getline(in, line);
  return toScalars(line);
}

// Each test has its own client, but the daemon session is shared, so SetUp waits for the idle menu
// label and TearDown cancels voice typing that a test left running.
class VoiceThroughIbus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("RUVELO_E2E_DAEMON_READY_NS") == nullptr ||
        std::getenv("RUVELO_TEST_CAPTURE_FILE") == nullptr) {
      GTEST_SKIP() << "needs the private IBus session of ibus_session.sh with the test capture";
    }
    client = std::make_unique<IbusTestClient>();
    ASSERT_TRUE(client->connected());
    ASSERT_EQ(client->focusAndSelect("ruvelo"), "");
    ASSERT_TRUE(waitForVoiceItem("Voice typing")) << "the menu should offer voice typing";
    client->lines().clear();
  }

  // Runs after a skipped or failed SetUp too, when the client may not exist.
  void TearDown() override {
    // Leave the shared session idle for the next test.
    if (client && voiceItem() == "Stop voice typing") {
      client->press("53");
      waitForVoiceItem("Voice typing");
    }
  }

  // The menu label is how these tests observe the voice state: "Voice typing" when idle, "Stop
  // voice typing" while listening. Without the item the result is empty and matches neither.
  std::string voiceItem() const {
    for (const ShownProperty& property : client->properties()) {
      if (property.key == "voiceTyping") return property.label;
    }
    return {};
  }

  bool waitForVoiceItem(const std::string& label) {
    return client->waitUntil([&] { return voiceItem() == label; }, kTimeout);
  }

  // Keeps the main context running, so signals that arrive during the pause are recorded; a plain
  // sleep would leave them queued.
  void pause(milliseconds duration) {
    client->waitUntil([] { return false; }, duration);
  }

  std::unique_ptr<IbusTestClient> client;
};

TEST_F(VoiceThroughIbus, OptionVStartsAndReturnTypesTheRecognisedTextIntoTheSameClient) {
  client->press("32");
  EXPECT_TRUE(client->press("opt+9"));
  // Needs no wait: press() has already drained the signals that came with the key's reply.
  EXPECT_EQ(client->committed(), U"\u1000") << "the chord commits the syllable first";
  ASSERT_TRUE(waitForVoiceItem("Stop voice typing"));
  for (const ShownProperty& property : client->properties()) {
    if (property.key == "voiceTyping") {
      EXPECT_EQ(property.tooltip, "Alt+V");
    }
  }

  // Letters still type while voice typing listens.
  EXPECT_TRUE(client->press("8"));
  EXPECT_EQ(client->preedit(), U"\u1001");

  // At eight times real time the 3.6 s sample takes 0.45 s, so the pause leaves about a second for
  // the engine to work through it.
  pause(kPlayback);
  EXPECT_TRUE(client->press("36")) << "Return finishes voice typing";
  // The letter typed while listening is still in the preedit when Return is pressed, and it is
  // committed ahead of the recognised text.
  const std::u32string expected = U"\u1000\u1001" + sampleText();
  ASSERT_TRUE(client->waitUntil([&] { return client->committed() == expected; }, kTimeout))
      << "committed " << hexScalars(client->committed());
  EXPECT_TRUE(waitForVoiceItem("Voice typing"));
  EXPECT_FALSE(client->press("36")) << "Return types a newline again once voice typing is done";
}

TEST_F(VoiceThroughIbus, EscapeCancelsWithoutTypingAnything) {
  ASSERT_TRUE(client->press("opt+9"));
  ASSERT_TRUE(waitForVoiceItem("Stop voice typing"));
  pause(kPlayback);
  EXPECT_TRUE(client->press("53"));
  ASSERT_TRUE(waitForVoiceItem("Voice typing"));
  // Absence can't be waited for, so this gives a late delivery a second to show up before the text
  // is checked.
  pause(milliseconds(1000));
  EXPECT_EQ(client->committed(), U"");
  EXPECT_FALSE(client->press("53")) << "Escape reaches the client when not listening";
}

TEST_F(VoiceThroughIbus, OptionShiftVIsNotTheChord) {
  client->press("32");
  EXPECT_FALSE(client->press("opt+shift+9"));
  // The Shift and Alt presses leave no lines of their own: press() logs an unconsumed press only
  // for the main key, under the whole token.
  EXPECT_EQ(foldPreeditClears(client->lines()),
            (Lines{"marked 1000", "insert 1000", "pass opt+shift+9"}));
  // Gives a wrongly started session time to change the menu label.
  pause(milliseconds(300));
  EXPECT_EQ(voiceItem(), "Voice typing");
}

// Unlike the chord, the menu item leaves the syllable marked when voice typing starts; it is
// committed only on delivery, so the expected text is the syllable followed by the sample.
TEST_F(VoiceThroughIbus, MenuItemStartsAndFinishesVoiceTyping) {
  client->press("32");
  client->activateProperty("voiceTyping");
  ASSERT_TRUE(waitForVoiceItem("Stop voice typing"));
  EXPECT_EQ(client->preedit(), U"\u1000") << "the menu command does not commit the syllable";
  pause(kPlayback);
  client->activateProperty("voiceTyping");
  ASSERT_TRUE(waitForVoiceItem("Voice typing"));
  // Delivery commits the syllable, then types the text.
  const std::u32string expected = U"\u1000" + sampleText();
  // Waited for separately, since the label change and the commit are different signals and the
  // first does not show that the second has arrived.
  EXPECT_TRUE(client->waitUntil([&] { return client->committed() == expected; }, kTimeout))
      << "committed " << hexScalars(client->committed());
}

// With a display the panel is a window; without one (RUVELO_E2E_NO_DISPLAY) the same session shows
// its phase and live preview as the auxiliary text, and takes it down when the text is typed.
TEST_F(VoiceThroughIbus, AuxiliaryTextShowsVoiceTypingExactlyWhenThereIsNoDisplay) {
  const bool noDisplay = std::getenv("RUVELO_E2E_NO_DISPLAY") != nullptr;
  ASSERT_TRUE(client->press("opt+9"));
  ASSERT_TRUE(waitForVoiceItem("Stop voice typing"));
  // Reads the current text on each call. Without a newline, find() gives npos and substr() returns
  // the whole text, so this also works before a preview appears.
  auto firstLine = [&] {
    return client->auxiliaryText().substr(0, client->auxiliaryText().find('\n'));
  };
  if (noDisplay) {
    ASSERT_TRUE(client->waitUntil([&] { return !client->auxiliaryText().empty(); }, kTimeout));
    EXPECT_NE(firstLine().find("Listening"), std::string::npos) << "the phase title comes first";
    EXPECT_NE(firstLine().find("Esc"), std::string::npos) << "then the subtitle";
    EXPECT_TRUE(client->waitUntil(
        [&] { return client->auxiliaryText().find('\n') != std::string::npos; }, kTimeout))
        << "a live preview follows on its own line";
  } else {
    pause(kPlayback);
  }
  EXPECT_TRUE(client->press("36"));
  ASSERT_TRUE(client->waitUntil([&] { return client->committed() == sampleText(); }, kTimeout))
      << "committed " << hexScalars(client->committed());
  if (noDisplay) {
    EXPECT_TRUE(client->waitUntil([&] { return client->auxiliaryText().empty(); }, kTimeout))
        << "the auxiliary text goes once the text is typed";
  } else {
    pause(milliseconds(300));
    // Checks the history rather than the current text, so auxiliary text that was shown briefly
    // and hidden again also fails the test.
    EXPECT_TRUE(client->auxiliaryTexts().empty()) << "the panel window shows voice typing";
  }
}

}  // namespace
}  // namespace ruvelo::e2e
