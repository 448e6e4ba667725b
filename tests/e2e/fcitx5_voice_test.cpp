// Voice typing through a real fcitx5: the addon's companion (the bundle's RuveloVoice) runs with
// the file-backed capture playing the tone sample and the tone test model (RUVELO_TEST_CAPTURE_FILE,
// RUVELO_TEST_RESOURCES), so the recognised text is known. Without a display
// (RUVELO_E2E_NO_DISPLAY) the voice phases show as fcitx5's auxiliary text. The fcitx5 daemon, which
// sees every key, maps no Qt, libtorch or PulseAudio library afterwards. Run inside
// fcitx5_session.sh; skipped anywhere else.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fcitx5_test_client.h"
#include "fcitx5_test_panel.h"
#include "e2e_test_client.h"  // hexScalars

namespace ruvelo::e2e {
namespace {

using std::chrono::milliseconds;
constexpr auto kTimeout = std::chrono::seconds(60);
// The sample lasts 3.6 s and plays at RUVELO_TEST_CAPTURE_SPEED (8) times real time.
constexpr auto kPlayback = milliseconds(1500);

std::u32string toScalars(const std::string& utf8) {
  std::u32string out;
  for (const gchar* p = utf8.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    out += g_utf8_get_char(p);
  }
  return out;
}

std::u32string sampleText() {
  std::ifstream in(RUVELO_TONE_SAMPLE_TEXT);
  std::string line;
  std::getline(in, line);
  return toScalars(line);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool noDisplay() { return std::getenv("RUVELO_E2E_NO_DISPLAY") != nullptr; }

class VoiceThroughFcitx5 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("RUVELO_E2E_FCITX5") == nullptr ||
        std::getenv("RUVELO_TEST_CAPTURE_FILE") == nullptr) {
      GTEST_SKIP() << "needs the private fcitx5 of fcitx5_session.sh with the test capture";
    }
    panel = std::make_unique<FcitxTestPanel>();
    client = std::make_unique<FcitxTestClient>(gtk3Capabilities());
    ASSERT_TRUE(client->connected()) << client->error();
    client->focusIn();
    ASSERT_TRUE(
        client->waitUntil([&] { return client->currentInputMethod() == "ruvelo"; }, kTimeout));
    ASSERT_TRUE(waitForVoiceItem("Voice typing")) << "the panel should offer voice typing";
    client->lines().clear();
  }

  std::string voiceItem() const {
    const auto property = panel->property("ruvelo-voiceTyping");
    return property ? property->label : std::string();
  }
  bool waitForVoiceItem(const std::string& label) {
    return client->waitUntil([&] { return voiceItem() == label; }, kTimeout);
  }

  void pause(milliseconds duration) { client->waitUntil([] { return false; }, duration); }

  std::unique_ptr<FcitxTestPanel> panel;
  std::unique_ptr<FcitxTestClient> client;
};

TEST_F(VoiceThroughFcitx5, OptionVStartsAndReturnTypesTheRecognisedTextIntoTheSameClient) {
  client->press("32");
  EXPECT_TRUE(client->press("opt+9"));
  EXPECT_EQ(client->committed(), U"\u1000") << "the chord commits the syllable first";
  EXPECT_TRUE(waitForVoiceItem("Stop voice typing")) << "the menu item follows the phase";
  if (noDisplay()) {
    ASSERT_TRUE(client->waitUntil([&] { return !client->auxiliaryText().empty(); }, kTimeout))
        << "the voice phase shows as auxiliary text";
    EXPECT_NE(client->auxiliaryText().find("Listening"), std::string::npos)
        << client->auxiliaryText();
  }
  // Letters still type while voice typing listens.
  EXPECT_TRUE(client->press("8"));
  EXPECT_EQ(client->preedit(), U"\u1001");

  pause(kPlayback);
  EXPECT_TRUE(client->press("36")) << "Return finishes voice typing";
  const std::u32string expected = U"\u1000\u1001" + sampleText();
  ASSERT_TRUE(client->waitUntil([&] { return client->committed() == expected; }, kTimeout))
      << "committed " << hexScalars(client->committed());
  if (noDisplay()) {
    EXPECT_TRUE(client->waitUntil([&] { return client->auxiliaryText().empty(); }, kTimeout))
        << "the auxiliary text goes once the text is typed";
  } else {
    EXPECT_EQ(client->auxiliaryTexts(), std::vector<std::string>{})
        << "the panel window shows voice typing";
  }
  EXPECT_TRUE(waitForVoiceItem("Voice typing"));
  EXPECT_FALSE(client->press("36")) << "Return passes again once voice typing is done";
}

TEST_F(VoiceThroughFcitx5, MenuItemStartsAndFinishesVoiceTyping) {
  client->press("32");
  panel->trigger("ruvelo-voiceTyping");
  ASSERT_TRUE(waitForVoiceItem("Stop voice typing"));
  EXPECT_EQ(client->preedit(), U"\u1000") << "the menu command does not commit the syllable";
  pause(kPlayback);
  panel->trigger("ruvelo-voiceTyping");
  ASSERT_TRUE(waitForVoiceItem("Voice typing"));
  // Delivery commits the syllable, then types the text.
  const std::u32string expected = U"\u1000" + sampleText();
  EXPECT_TRUE(client->waitUntil([&] { return client->committed() == expected; }, kTimeout))
      << "committed " << hexScalars(client->committed());
}

TEST_F(VoiceThroughFcitx5, EscapeCancelsWithoutTypingAnything) {
  ASSERT_TRUE(client->press("opt+9"));
  pause(kPlayback);
  EXPECT_TRUE(client->press("53"));
  pause(milliseconds(1000));
  EXPECT_EQ(client->committed(), U"");
  EXPECT_FALSE(client->press("53")) << "Escape reaches the client when not listening";
}

// After voice typing has run, the daemon holds none of the voice side's libraries: they are the
// companion's, a process of its own.
TEST_F(VoiceThroughFcitx5, Fcitx5MapsNoQtLibtorchOrPulseAudio) {
  const char* pid = std::getenv("RUVELO_E2E_FCITX5_PID");
  ASSERT_NE(pid, nullptr);
  ASSERT_TRUE(client->press("opt+9"));
  pause(kPlayback);
  ASSERT_TRUE(client->press("36"));
  ASSERT_TRUE(client->waitUntil([&] { return client->committed() == sampleText(); }, kTimeout));
  const std::string maps = readFile(std::string("/proc/") + pid + "/maps");
  ASSERT_NE(maps.find("ruvelo.so"), std::string::npos) << "the addon is loaded";
  for (const char* library : {"libQt6", "libtorch", "libc10", "libpulse"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << "fcitx5 maps " << library;
  }
  // The companion that dictated is fcitx5's child.
  const std::string children = readFile(std::string("/proc/") + pid + "/task/" + pid + "/children");
  EXPECT_FALSE(children.empty()) << "no companion runs under fcitx5";
}

}  // namespace
}  // namespace ruvelo::e2e
