// The Linux wording: the how-to rows and messages follow the desktop (GNOME's top bar or the IBus
// panel) and the configured switch keys, and lone Burmese marks sit on a dotted circle.
#include "linux_texts.h"
#include "user_texts_by_name.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <string>
#include <vector>

namespace ruvelo {
namespace {

struct DesktopCase {
  const char* name;
  LinuxDesktopFacts desktop;
  std::string switchHowTo;
  std::string installedAndEnabled;
};

TEST(LinuxTexts, NameTheConfiguredKeysAndTheDesktopsMenu) {
  const std::vector<DesktopCase> cases = {
      {"GNOME",
       {true, {"Super+Space"}},
       "Switch to Ruvelo with Super+Space, or from the input menu in the top bar.",
       "Done. Press Super+Space or pick Ruvelo in the input menu in the top bar, and start "
       "typing."},
      {"IBus panel, two shortcuts",
       {false, {"Ctrl+Space", "Alt+Shift"}},
       "Switch to Ruvelo with Ctrl+Space or Alt+Shift, or from the IBus menu in the panel.",
       "Done. Press Ctrl+Space or Alt+Shift or pick Ruvelo in the IBus menu in the panel, and "
       "start typing."},
      {"no shortcut configured",
       {true, {}},
       "Switch to Ruvelo from the input menu in the top bar.",
       "Done. Pick Ruvelo in the input menu in the top bar and start typing."},
      // fcitx5's own key and menu, on GNOME too.
      {"fcitx5",
       {true, {"Ctrl+Space"}, true},
       "Switch to Ruvelo with Ctrl+Space, or from fcitx5's menu (its keyboard icon in the panel).",
       "Done. Press Ctrl+Space or pick Ruvelo in fcitx5's menu (its keyboard icon in the panel), "
       "and start typing."},
  };
  for (const DesktopCase& c : cases) {
    SCOPED_TRACE(c.name);
    const UserTexts texts = linuxTexts(c.desktop);
    EXPECT_EQ(texts.switchHowTo, c.switchHowTo);
    EXPECT_EQ(texts.installedAndEnabled, c.installedAndEnabled);
    EXPECT_EQ(texts.voiceHowTo,
              "Voice typing: press Alt+V, speak Burmese, then Return. It runs on your computer.");
  }
  // Where to add the input source is the desktop's own settings.
  EXPECT_NE(linuxTexts({true, {}}).installedNotEnabled.find("Settings \u2192 Keyboard"),
            std::string::npos);
  EXPECT_NE(linuxTexts({false, {}}).installedNotEnabled.find("IBus Preferences"),
            std::string::npos);
  // Without IBus: GNOME starts it at login; elsewhere the user chooses it first.
  EXPECT_NE(linuxTexts({true, {}}).inputSystemNotRunning.find("GNOME starts it"),
            std::string::npos);
  EXPECT_NE(linuxTexts({false, {}}).inputSystemNotRunning.find("im-config -n ibus"),
            std::string::npos);
}

TEST(LinuxTexts, NameTheFrameworkThatServesRuvelo) {
  struct Case {
    const char* name;
    LinuxDesktopFacts desktop;
    const char* named;     // in the window's note, the messages and the package texts
    const char* notNamed;  // in none of them
  };
  const std::vector<Case> cases = {
      {"IBus on GNOME", {true, {}}, "IBus", "fcitx5"},
      {"IBus elsewhere", {false, {}}, "IBus", "fcitx5"},
      {"fcitx5", {false, {}, true}, "fcitx5", "IBus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UserTexts texts = linuxTexts(c.desktop);
    for (const std::string* text : {&texts.frameworkNote, &texts.inputSystemNotRunning,
                                    &texts.inputSystemNotOffering, &texts.installedNotEnabled}) {
      if (text != &texts.installedNotEnabled || c.desktop.fcitx5 || !c.desktop.gnome) {
        EXPECT_NE(text->find(c.named), std::string::npos) << *text;
      }
      EXPECT_EQ(text->find(c.notNamed), std::string::npos) << *text;
    }
    const std::string package = c.desktop.fcitx5 ? "fcitx5-ruvelo" : "ibus-ruvelo";
    EXPECT_NE(texts.providedBySystem.find(package), std::string::npos);
    EXPECT_NE(texts.turnedOff.find("sudo apt remove " + package), std::string::npos);
  }
  EXPECT_NE(linuxTexts({false, {}, true}).inputSystemNotRunning.find("im-config -n fcitx5"),
            std::string::npos);
}

TEST(LinuxTexts, GnomeIsFoundInTheCurrentDesktopList) {
  struct Case {
    const char* value;
    bool gnome;
  };
  const std::vector<Case> cases = {
      {"GNOME", true},     {"ubuntu:GNOME", true}, {"GNOME-Classic:GNOME", true},
      {"XFCE", false},     {"KDE", false},         {"", false},
      {"NOTGNOME", false},
  };
  for (const Case& c : cases) EXPECT_EQ(namesGnome(c.value), c.gnome) << c.value;
}

// The offsets of combining marks that follow no letter: at the start, after a space or after
// punctuation, where a renderer would hang them on the previous word or draw them alone.
std::vector<int32_t> loneMarks(const std::string& text) {
  const icu::UnicodeString units = icu::UnicodeString::fromUTF8(text);
  std::vector<int32_t> lone;
  UChar32 previous = U_SENTINEL;
  for (int32_t i = 0; i < units.length(); i = units.moveIndex32(i, 1)) {
    const UChar32 c = units.char32At(i);
    const int8_t type = u_charType(c);
    if ((type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK) &&
        (previous == U_SENTINEL || (!u_isalpha(previous) && previous != 0x25CC &&
                                    u_charType(previous) != U_NON_SPACING_MARK &&
                                    u_charType(previous) != U_COMBINING_SPACING_MARK))) {
      lone.push_back(i);
    }
    previous = c;
  }
  return lone;
}

TEST(LinuxTexts, LoneMarksSitOnADottedCircle) {
  EXPECT_EQ(loneMarks("type ေ and ြ first"), (std::vector<int32_t>{5, 11}));  // the check itself
  EXPECT_TRUE(loneMarks("မြန်မာ").empty());
  for (const LinuxDesktopFacts& desktop :
       {LinuxDesktopFacts{true, {"Super+Space"}}, LinuxDesktopFacts{false, {}}}) {
    for (const auto& [name, text] : userTextsByName(linuxTexts(desktop))) {
      EXPECT_TRUE(loneMarks(text).empty()) << name << ": " << text;
    }
  }
  EXPECT_NE(linuxTexts({}).layoutHowTo.find("type \u25CC\u1031 and \u25CC\u103C first"),
            std::string::npos);
}

}  // namespace
}  // namespace ruvelo
