// Typing through a real fcitx5: the client below is an ordinary input context of fcitx5's D-Bus
// front end, with the capabilities of GTK 3's, Qt's or GTK 4's module or of a client without
// preedit; the engine is the build tree's addon. Every key sequence gives the client calls the
// input controller makes for it (the calls `ruvelo-cli type --trace` prints), and a syllable still
// marked when focus moves, the context is reset or the input method switched is typed exactly once.
// Run inside fcitx5_session.sh; skipped anywhere else.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fcitx5_test_client.h"
#include "fcitx5_test_panel.h"
#include "e2e_test_client.h"  // foldPreeditClears, hexScalars
#include "input_controller.h"
#include "key_sequence_cases.h"
#include "key_trace.h"
#include "test_language.h"

namespace ruvelo::e2e {
namespace {

using Lines = std::vector<std::string>;
constexpr auto kTimeout = std::chrono::seconds(10);

struct ClientKind {
  const char* name;
  std::uint64_t capabilities;
};

const std::vector<ClientKind>& clientKinds() {
  static const std::vector<ClientKind> kinds{{"Gtk3", gtk3Capabilities()},
                                             {"Qt", qtCapabilities()},
                                             {"Gtk4", gtk4Capabilities()},
                                             {"Panel", panelCapabilities()}};
  return kinds;
}

std::unique_ptr<FcitxTestClient> focusedClient(const ClientKind& kind, std::string& error) {
  auto client = std::make_unique<FcitxTestClient>(kind.capabilities);
  if (!client->connected()) {
    error = "no input context: " + client->error();
    return client;
  }
  client->focusIn();
  if (!client->waitUntil([&] { return client->currentInputMethod() == "ruvelo"; }, kTimeout)) {
    error = "fcitx5 did not choose ruvelo (current: " + client->currentInputMethod() + ")";
  }
  client->lines().clear();
  return client;
}

bool inFcitx5Session() { return std::getenv("RUVELO_E2E_FCITX5") != nullptr; }

using testing::SequenceCase;

// A focused client of the parameter's kind, for each case of type Case.
template <typename Case>
class ThroughFcitx5Client : public ::testing::TestWithParam<std::tuple<ClientKind, Case>> {
 protected:
  void SetUp() override {
    if (!inFcitx5Session()) GTEST_SKIP() << "needs the private fcitx5 of fcitx5_session.sh";
    std::string error;
    client = focusedClient(std::get<0>(this->GetParam()), error);
    ASSERT_EQ(error, "");
  }
  std::unique_ptr<FcitxTestClient> client;
};

class TypingThroughFcitx5 : public ThroughFcitx5Client<SequenceCase> {};

// Inserts joined where nothing came between them (fcitx5 sends a batch's commits as one), and the
// passed keys, in order: the key that ends a syllable comes after the syllable.
Lines commitsAndPasses(const Lines& lines) {
  Lines out;
  for (const std::string& line : lines) {
    if (line.starts_with("insert ") && !out.empty() && out.back().starts_with("insert ")) {
      out.back() += line.substr(6);
    } else if (line.starts_with("insert ") || line.starts_with("pass ")) {
      out.push_back(line);
    }
  }
  return out;
}

std::u32string insertedText(const testing::TracingField& field) {
  std::u32string text;
  for (const std::string& line : field.lines) {
    if (!line.starts_with("insert ")) continue;
    std::stringstream hex(line.substr(7));
    std::string scalar;
    while (hex >> scalar) text += static_cast<char32_t>(std::stoul(scalar, nullptr, 16));
  }
  return text;
}

// Key by key, the client holds what the input controller gives a text field for the same keys
// (the texts `ruvelo-cli type` prints): the committed text and the marked syllable. Commits and
// passed keys come in the order of the case's calls. The final commit is the reset's: the syllable
// and held marks shown last (the text commitAll inserts), committed once, by the engine or by the
// client itself.
TEST_P(TypingThroughFcitx5, TypesWhatTheControllerTypesKeyByKey) {
  const SequenceCase& c = std::get<1>(GetParam());
  testing::TracingField field;
  InputController controller(&field);
  for (const std::string& token : testing::splitTokens(c.keys)) {
    client->press(token);
    testing::pressKeys(controller, field, token);
    EXPECT_EQ(hexScalars(client->committed()), hexScalars(insertedText(field))) << "after " << token;
    EXPECT_EQ(hexScalars(client->preedit()), hexScalars(field.marked())) << "after " << token;
  }
  const std::u32string shown = client->preedit();
  Lines calls = client->lines();
  if (!shown.empty()) calls.push_back("insert " + hexScalars(shown));
  EXPECT_EQ(commitsAndPasses(calls), commitsAndPasses(c.expected));

  const std::u32string before = client->committed();
  client->reset();
  // A release goes to the engine after the reset, so any commit of its own has arrived by then.
  client->sendRaw(0x20, 65, 0, true);
  EXPECT_EQ(hexScalars(client->committed()), hexScalars(before + shown));
  EXPECT_EQ(client->preedit(), U"");
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<ClientKind, SequenceCase>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, TypingThroughFcitx5,
    ::testing::Combine(
        ::testing::ValuesIn(clientKinds()),
        ::testing::ValuesIn(testing::withCases(
            testing::sharedEdgeCases(),
            {SequenceCase{"DeleteWithShiftOrFunctionIsPlainDelete",
                          "32 0 shift+51 117",
                          {"marked 1000", "marked 1000 1031", "marked 1000", "insert 1000",
                           "pass 117"}},
             SequenceCase{"KeysOutsideTheLayoutPassWithoutCalls",
                          "49 36 48 53 10 76 123",
                          {"pass 49", "pass 36", "pass 48", "pass 53", "pass 10", "pass 76",
                           "pass 123"}},
             SequenceCase{"ArrowKeyCommitsTheSyllable",
                          "32 126",
                          {"marked 1000", "insert 1000", "pass 126"}}}))),
    caseName);

INSTANTIATE_TEST_SUITE_P(Words, TypingThroughFcitx5,
                         ::testing::Combine(::testing::ValuesIn(clientKinds()),
                                            ::testing::ValuesIn(testing::wordCases())),
                         caseName);

// Situations around the keys: steps are key tokens, "out" and "in" (focus), "reset", and
// "im:NAME" (an input-method switch); then what the client holds, committed and still marked.
struct Situation {
  const char* name;
  const char* steps;
  std::u32string committed;
  std::u32string marked;
};

const std::vector<Situation>& situations() {
  static const std::vector<Situation> cases{
      // ကေ marked, focus out: typed once; back in focus nothing of it comes again.
      {"FocusOutCommitsTheSyllableOnce", "0 32 out in 38", U"\u1000\u1031", U"\u103C"},
      // A held ေ alone, focus out: the held mark is typed as it was shown.
      {"FocusOutWithAHeldMark", "0 out in", U"\u1031", U""},
      {"ResetCommitsTheSyllableOnce", "15 46 reset 35 46", U"\u1019\u102C", U"\u1005\u102C"},
      {"ResetTwiceCommitsNothingMore", "15 46 reset reset", U"\u1019\u102C", U""},
      {"FocusOutThenReset", "15 46 out in reset", U"\u1019\u102C", U""},
      // မာ marked, a switch to the US keyboard and 1, and back for စာ.
      {"InputMethodSwitchMidSyllable", "15 46 im:keyboard-us 18 im:ruvelo 35 46",
       U"\u1019\u102C1", U"\u1005\u102C"},
      // Focus moves twice with nothing marked: no commit.
      {"FocusMovesWithNothingMarked", "15 46 reset out in out in", U"\u1019\u102C", U""},
  };
  return cases;
}

class SituationsThroughFcitx5 : public ThroughFcitx5Client<Situation> {};

TEST_P(SituationsThroughFcitx5, TypeEachSyllableOnce) {
  const Situation& s = std::get<1>(GetParam());
  std::stringstream steps(s.steps);
  std::string step;
  while (steps >> step) {
    if (step == "out") {
      client->focusOut();
    } else if (step == "in") {
      client->focusIn();
    } else if (step == "reset") {
      client->reset();
    } else if (step.starts_with("im:")) {
      const std::string name = step.substr(3);
      client->switchInputMethod(name);
      ASSERT_TRUE(
          client->waitUntil([&] { return client->currentInputMethod() == name; }, kTimeout));
    } else if (step == "18" && client->currentInputMethod() != "ruvelo") {
      // The US keyboard passes the key: the client types it.
      if (!client->press(step)) client->commitTyped(U"1");
    } else {
      client->press(step);
    }
  }
  // A release reaches the engine after everything before it.
  client->sendRaw(0x20, 65, 0, true);
  EXPECT_EQ(hexScalars(client->committed()), hexScalars(s.committed));
  EXPECT_EQ(hexScalars(client->preedit()), hexScalars(s.marked));
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, SituationsThroughFcitx5,
    ::testing::Combine(::testing::ValuesIn(clientKinds()), ::testing::ValuesIn(situations())),
    [](const auto& test) {
      return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param).name;
    });

TEST(Fcitx5Keys, ReleasesAndLoneModifierKeysAreNeverFiltered) {
  if (!inFcitx5Session()) GTEST_SKIP() << "needs the private fcitx5 of fcitx5_session.sh";
  std::string error;
  auto client = focusedClient(clientKinds()[0], error);
  ASSERT_EQ(error, "");
  client->press("32");
  client->lines().clear();
  EXPECT_FALSE(client->sendRaw(0x75, 30, 0, true));      // the release of a layout key
  EXPECT_FALSE(client->sendRaw(0xffe1, 50, 0, false));   // Shift
  EXPECT_FALSE(client->sendRaw(0xffe9, 64, 0, false));   // Alt
  EXPECT_FALSE(client->sendRaw(0xffe5, 66, 0, false));   // Caps Lock
  EXPECT_EQ(client->lines(), Lines{}) << "the syllable stays marked";
  EXPECT_EQ(client->preedit(), U"\u1000");
}

TEST(Fcitx5Keys, NumLockAndAltGrDoNotChangeWhatAKeyTypes) {
  if (!inFcitx5Session()) GTEST_SKIP() << "needs the private fcitx5 of fcitx5_session.sh";
  std::string error;
  auto client = focusedClient(clientKinds()[0], error);
  ASSERT_EQ(error, "");
  EXPECT_TRUE(client->sendRaw(0x61, 38, (1u << 4) | (1u << 7), false));
  EXPECT_EQ(client->lines(), Lines{"marked 1031"});
}

// The menu as the status area of the input context in focus, shown and clicked in KDE's panel (a
// stand-in owning org.kde.impanel; fcitx5's kimpanel addon talks to it).
class MenuThroughFcitx5 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!inFcitx5Session()) GTEST_SKIP() << "needs the private fcitx5 of fcitx5_session.sh";
    panel = std::make_unique<FcitxTestPanel>();
    ASSERT_TRUE(panel->owned()) << "another panel owns org.kde.impanel";
    std::string error;
    client = focusedClient(clientKinds()[0], error);
    ASSERT_EQ(error, "");
    ASSERT_TRUE(client->waitUntil([&] { return panel->property("ruvelo-voiceTyping").has_value(); },
                                  kTimeout))
        << "the panel shows no voice typing item";
  }

  std::unique_ptr<FcitxTestPanel> panel;
  std::unique_ptr<FcitxTestClient> client;
};

// In the session's language (fcitx5-e2e-menu-my runs it on a Burmese desktop): the addon reads
// its bundle's catalogue inside fcitx5.
TEST_F(MenuThroughFcitx5, FocusShowsTheMenuItemsInThePanel) {
  static const bool language = testing::useTestLanguage();
  ASSERT_TRUE(language);
  std::vector<std::string> shown;
  for (const PanelProperty& property : panel->properties()) {
    if (property.name.starts_with("ruvelo-")) shown.push_back(property.name);
  }
  EXPECT_EQ(shown, (Lines{"ruvelo-voiceTyping", "ruvelo-showLayout", "ruvelo-openSetup"}));
  const std::string voiceTyping = translated("Voice typing");
  if (testing::inBurmese()) {
    ASSERT_NE(voiceTyping, "Voice typing") << "no Burmese catalogue";
  }
  EXPECT_EQ(panel->property("ruvelo-voiceTyping")->label, voiceTyping);
  EXPECT_EQ(panel->property("ruvelo-voiceTyping")->tooltip, "Alt+V");
  EXPECT_EQ(panel->property("ruvelo-showLayout")->label, translated("Burmese Keyboard Layout"));
  EXPECT_EQ(panel->property("ruvelo-openSetup")->label, translated("About Ruvelo\u2026"));
}

// The layout item only shows a window: the syllable being typed, with its held-back mark, goes on
// as if the menu had not been used.
TEST_F(MenuThroughFcitx5, ShowLayoutLeavesTheTypingStateAlone) {
  client->pressAll("0");
  const std::u32string shown = client->preedit();
  client->lines().clear();
  panel->trigger("ruvelo-showLayout");
  EXPECT_FALSE(client->waitUntil([&] { return !client->lines().empty(); }, std::chrono::seconds(2)))
      << "the menu item changed the client's text";
  EXPECT_EQ(client->preedit(), shown);
  client->pressAll("32");
  EXPECT_EQ(client->preedit(), U"\u1000\u1031");
  EXPECT_EQ(client->committed(), U"");
}

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The session's PATH starts with a stub xdg-open that writes its arguments to $HOME/opened.
TEST_F(MenuThroughFcitx5, AboutOpensTheProductPageWithoutTheSetupApp) {
  const std::filesystem::path opened = std::filesystem::path(std::getenv("HOME")) / "opened";
  std::filesystem::remove(opened);
  panel->trigger("ruvelo-openSetup");
  EXPECT_TRUE(client->waitUntil([&] { return readText(opened) == "https://ruvelo.org/\n"; },
                                kTimeout));
}

}  // namespace
}  // namespace ruvelo::e2e
