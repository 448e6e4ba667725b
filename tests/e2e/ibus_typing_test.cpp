// Typing through a real IBus daemon: the client below is an ordinary IBus input context, the
// engine is RuveloInput started by the daemon from the build tree's component. Run inside
// ibus_session.sh; skipped anywhere else.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ibus_test_client.h"
#include "key_sequence_cases.h"

namespace ruvelo::e2e {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
constexpr auto kTimeout = std::chrono::seconds(10);

class IbusSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("RUVELO_E2E_DAEMON_READY_NS") == nullptr) {
      GTEST_SKIP() << "needs the private IBus session of ibus_session.sh";
    }
    client = std::make_unique<IbusTestClient>();
    ASSERT_TRUE(client->connected()) << "no IBus input context";
    const std::string error = client->focusAndSelect("ruvelo");
    ASSERT_EQ(error, "");
    ASSERT_TRUE(client->waitUntil([&] { return client->propertyRegistrations() > 0; }, kTimeout))
        << "the engine registered no properties on focus";
    client->lines().clear();
  }

  std::unique_ptr<IbusTestClient> client;
};

// The controller's key sequences, with the same expected client calls. The final commit is the
// client's reset: IBus commits the preedit it shows (the syllable and held marks, which is the
// text the controller's commitAll inserts), so the expected last "insert" is checked against the
// preedit shown before the reset, and then the reset must commit exactly that, once.
using testing::SequenceCase;
using testing::sharedEdgeCases;
using testing::withCases;
using testing::wordCases;

class TypingThroughIbus : public IbusSession, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(TypingThroughIbus, MakesTheControllersClientCalls) {
  const SequenceCase& c = GetParam();
  client->pressAll(c.keys);
  const std::u32string shown = client->preedit();
  Lines calls = foldPreeditClears(client->lines());
  if (!shown.empty()) calls.push_back("insert " + hexScalars(shown));
  EXPECT_EQ(calls, c.expected);

  const std::u32string before = client->committed();
  client->lines().clear();
  client->reset();
  // A release goes to the engine after the reset, so any commit of its own has arrived by then.
  client->sendRaw(IBUS_KEY_space, 57, IBUS_RELEASE_MASK);
  EXPECT_EQ(client->committed(), before + shown);
  EXPECT_EQ(client->preedit(), U"");
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, TypingThroughIbus,
    ::testing::ValuesIn(withCases(sharedEdgeCases(),
                                  {SequenceCase{"DeleteWithShiftOrFunctionIsPlainDelete",
                                                "32 0 shift+51 117",
                                                {"marked 1000", "marked 1000 1031", "marked 1000",
                                                 "insert 1000", "pass 117"}},
                                   SequenceCase{"KeysOutsideTheLayoutPassWithoutCalls",
                                                "49 36 48 53 10 76 123",
                                                {"pass 49", "pass 36", "pass 48", "pass 53",
                                                 "pass 10", "pass 76", "pass 123"}},
                                   SequenceCase{"ArrowKeyCommitsTheSyllable",
                                                "32 126",
                                                {"marked 1000", "insert 1000", "pass 126"}}})),
    [](const auto& test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(Words, TypingThroughIbus, ::testing::ValuesIn(wordCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(IbusSession, KeyReleasesAndLoneModifierKeysAreNeverConsumed) {
  client->press("32");
  client->lines().clear();
  // A release of a layout key, and Shift, Alt and Caps Lock pressed alone.
  EXPECT_FALSE(client->sendRaw(IBUS_KEY_u, 22, IBUS_RELEASE_MASK));
  EXPECT_FALSE(client->sendRaw(IBUS_KEY_Shift_L, 42, 0));
  EXPECT_FALSE(client->sendRaw(IBUS_KEY_Alt_L, 56, 0));
  EXPECT_FALSE(client->sendRaw(IBUS_KEY_Caps_Lock, 58, 0));
  EXPECT_EQ(client->lines(), Lines{}) << "the syllable stays marked";
  EXPECT_EQ(client->preedit(), U"\u1000");
}

TEST_F(IbusSession, NumLockAndAltGrDoNotChangeWhatAKeyTypes) {
  const guint numLockAndAltGr = IBUS_MOD2_MASK | IBUS_MOD5_MASK;
  EXPECT_TRUE(client->sendRaw(IBUS_KEY_a, 30, numLockAndAltGr));
  EXPECT_EQ(client->lines(), Lines{"marked 1031"});
}

TEST_F(IbusSession, FocusOutCommitsTheSyllable) {
  client->pressAll("0 32");
  client->focusOut();
  ASSERT_TRUE(client->waitUntil([&] { return !client->committed().empty(); }, kTimeout));
  EXPECT_EQ(client->committed(), U"\u1000\u1031");
  EXPECT_EQ(client->preedit(), U"");

  // Back in focus, the engine starts afresh: nothing of the old syllable is committed again.
  client->focusIn();
  client->press("38");
  client->reset();
  client->sendRaw(IBUS_KEY_space, 57, IBUS_RELEASE_MASK);
  EXPECT_EQ(client->committed(), U"\u1000\u1031\u103C");
}

// LibreOffice through GTK 3's asynchronous module (client_kind.h): the syllable is typed into the
// text as it is composed, never shown as a preedit, so a reset or a focus change leaves it in
// place.
TEST_F(IbusSession, LibreOfficeGetsTheSyllableInItsText) {
  client.reset();
  IbusTestClient office("gtk3-im:libreoffice-writer",
                        IBUS_CAP_SURROUNDING_TEXT | IBUS_CAP_SYNC_PROCESS_KEY);
  ASSERT_TRUE(office.connected());
  ASSERT_EQ(office.focusAndSelect("ruvelo"), "");
  // A focus that names the client (the engine's first focus may not).
  office.focusOut();
  office.focusIn();
  office.drain();
  office.lines().clear();
  // ကြောင်း: E, RA, KA (before both), AA, then NGA, ASAT, VISARGA; then a reset and စာ.
  office.pressAll("0 38 32 46 34 3 41");
  ASSERT_TRUE(office.waitUntil(
      [&] { return office.committed() == U"\u1000\u103C\u1031\u102C\u1004\u103A\u1038"; },
      kTimeout))
      << hexScalars(office.committed());
  // No preedit is ever shown (the daemon's own clears of an empty preedit on focus aside).
  std::erase(office.lines(), "marked");
  EXPECT_EQ(office.lines(), (Lines{"insert 1031", "delete 1", "insert 103C 1031", "delete 2",
                                   "insert 1000 103C 1031", "insert 102C", "insert 1004",
                                   "insert 103A", "insert 1038"}));
  office.reset();
  office.press("35");
  office.press("46");
  // Return ends the syllable, which is in the text already: the key goes back to the program.
  EXPECT_FALSE(office.press("36"));
  office.focusOut();
  office.drain();
  EXPECT_EQ(office.committed(), U"\u1000\u103C\u1031\u102C\u1004\u103A\u1038\u1005\u102C");
  EXPECT_EQ(office.preedit(), U"");
}

TEST_F(IbusSession, FocusRegistersTheMenuAsProperties) {
  client->focusOut();
  client->focusIn();
  // Focus out registers an empty list; focus in the engine's menu.
  ASSERT_TRUE(client->waitUntil(
      [&] { return client->propertyRegistrations() > 1 && !client->properties().empty(); },
      kTimeout));
  const std::vector<ShownProperty>& shown = client->properties();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].key, "voiceTyping");
  EXPECT_EQ(shown[0].label, "Voice typing");
  EXPECT_EQ(shown[0].tooltip, "Alt+V");
  EXPECT_EQ(shown[1].key, "showLayout");
  EXPECT_EQ(shown[1].label, "Burmese Keyboard Layout");
  EXPECT_TRUE(shown[2].separator);
  EXPECT_EQ(shown[3].key, "openSetup");
  EXPECT_EQ(shown[3].label, "About Ruvelo\u2026");
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The layout item only shows a window: the syllable being typed, with its held-back mark, goes on
// as if the menu had not been used.
TEST_F(IbusSession, ShowLayoutLeavesTheTypingStateAlone) {
  client->pressAll("0");  // ေ, held back until its consonant
  const std::u32string shown = client->preedit();
  client->lines().clear();
  client->activateProperty("showLayout");
  // Nothing may happen in the client: give the engine time to make and show its window.
  EXPECT_FALSE(client->waitUntil([&] { return !client->lines().empty(); }, std::chrono::seconds(2)))
      << "the menu item changed the client's text";
  EXPECT_EQ(client->preedit(), shown);
  EXPECT_EQ(client->committed(), U"");
  client->pressAll("32");  // က: the held mark follows it
  EXPECT_EQ(client->preedit(), U"\u1000\u1031");
  client->activateProperty("showLayout");  // again: the same window is raised
  client->pressAll("46");
  EXPECT_EQ(client->preedit(), U"\u1000\u1031\u102C");
  EXPECT_EQ(client->committed(), U"");
}

// The session's PATH starts with a stub xdg-open that writes its arguments to $HOME/opened.
TEST_F(IbusSession, AboutOpensTheSetupAppOrElseTheProductPage) {
  const fs::path home = std::getenv("HOME");
  const fs::path opened = home / "opened";
  fs::remove(opened);
  client->activateProperty("openSetup");
  ASSERT_TRUE(client->waitUntil([&] { return fs::exists(opened); }, kTimeout))
      << "without the setup app the product page opens";
  EXPECT_TRUE(
      client->waitUntil([&] { return readFile(opened) == "https://ruvelo.org/\n"; }, kTimeout));

  // The setup app installs a desktop entry named by its bundle identifier.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(dataHome, nullptr);
  const fs::path started = home / "setup started";
  fs::create_directories(fs::path(dataHome) / "applications");
  std::ofstream(fs::path(dataHome) / "applications/com.ruvelo.mac.desktop")
      << "[Desktop Entry]\nType=Application\nName=Ruvelo\nExec=/usr/bin/touch \""
      << started.string() << "\"\n";
  client->activateProperty("openSetup");
  EXPECT_TRUE(client->waitUntil([&] { return fs::exists(started); }, kTimeout));
  fs::remove(fs::path(dataHome) / "applications/com.ruvelo.mac.desktop");
}

}  // namespace
}  // namespace ruvelo::e2e
