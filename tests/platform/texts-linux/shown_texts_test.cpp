// No text a user is shown names a macOS thing: not the Linux table on any desktop, not a literal in
// the QML files, not the input method's menu, not the command-line help of ruvelo-cli or Ruvelo.
// Run in English and in Burmese (shown-texts-my); in Burmese every text of the table and the menu
// is Burmese.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "input_controller.h"
#include "linux_texts.h"
#include "menu_properties.h"
#include "run_program.h"
#include "test_language.h"
#include "user_texts_by_name.h"
#include "voice_control.h"

namespace ruvelo {
namespace {

namespace fs = std::filesystem;

const bool kLanguageChosen = testing::useTestLanguage();

// Whether text holds a Burmese letter.
bool hasBurmese(const std::string& text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    // U+1000..U+109F are E1 80 80..E1 82 9F in UTF-8.
    const auto b0 = static_cast<unsigned char>(text[i]);
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b0 == 0xE1 && (b1 == 0x80 || b1 == 0x81 || b1 == 0x82)) return true;
  }
  return false;
}

// The first macOS word in text, or empty: the Mac's modifier and globe keys, its menu bar,
// settings app, file manager and bin, and the computer's and the system's names.
std::string macWord(const std::string& text) {
  static const std::regex words(
      "\u2303|\u2325|\u2318|\U0001F310|[Mm]enu bar|System Settings|System Preferences|\\bFinder\\b|"
      "\\bBin\\b|\\bTrash\\b|\\bMac\\b|macOS|\\bDock\\b");
  std::smatch match;
  return std::regex_search(text, match, words) ? match.str() : std::string();
}

TEST(MacWords, TheCheckFindsEachWord) {
  for (const char* text :
       {"press \u2303Space", "press \u2325V", "\u2318Q", "\U0001F310 or",
        "the input menu in the menu bar", "System Settings \u2192 Privacy", "drag it to the Bin.",
        "On your Mac, nothing", "If macOS asks", "in the Finder"}) {
    EXPECT_NE(macWord(text), "") << text;
  }
  for (const char* text : {"Contents/MacOS/Ruvelo", "Super+Space", "the top bar", "/usr/bin"}) {
    EXPECT_EQ(macWord(text), "") << text;
  }
}

TEST(ShownTexts, TheLinuxTableOnEveryDesktop) {
  // The fields are listed by hand above: a table default left in place shows up here too.
  ASSERT_NE(macWord(UserTexts{}.switchHowTo), "");
  for (const LinuxDesktopFacts& desktop :
       {LinuxDesktopFacts{true, {"Super+Space"}}, LinuxDesktopFacts{false, {"Ctrl+Space"}},
        LinuxDesktopFacts{true, {}}, LinuxDesktopFacts{false, {}},
        LinuxDesktopFacts{true, {"Ctrl+Space"}, true}, LinuxDesktopFacts{false, {}, true},
        currentLinuxDesktop(), currentLinuxDesktop(true)}) {
    for (const auto& [name, text] : userTextsByName(linuxTexts(desktop))) {
      EXPECT_EQ(macWord(text), "") << name << ": " << text;
      if (testing::inBurmese() && !text.empty()) {
        EXPECT_TRUE(hasBurmese(text)) << name << " is not translated: " << text;
      }
    }
  }
}

TEST(ShownTexts, TheQmlFiles) {
  const std::regex literal("\"((?:[^\"\\\\]|\\\\.)*)\"");
  int files = 0;
  for (const char* folder : {"setup-app", "input-method"}) {
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(RUVELO_SOURCE_DIR) / folder)) {
      if (entry.path().extension() != ".qml") continue;
      ++files;
      std::ifstream in(entry.path());
      std::stringstream content;
      content << in.rdbuf();
      const std::string text = content.str();
      for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
        EXPECT_EQ(macWord((*it)[1]), "") << entry.path() << ": " << (*it)[1];
      }
    }
  }
  EXPECT_GT(files, 0) << "no QML files found under " << RUVELO_SOURCE_DIR;
}

class ListeningVoice final : public VoiceControl {
 public:
  explicit ListeningVoice(bool listening) : listening_(listening) {}
  bool isListening() const override { return listening_; }
  void start() override {}
  void finish() override {}
  void cancel() override {}

 private:
  bool listening_;
};

TEST(ShownTexts, TheInputMethodsMenu) {
  for (bool listening : {false, true}) {
    ListeningVoice voice(listening);
    InputHost host(InputCommands{.voice = &voice, .openSetup = {}, .showLayout = {}});
    InputController controller(nullptr, &host);
    for (const menu::PropertySpec& item : menu::menuProperties(controller.menu())) {
      EXPECT_EQ(macWord(item.label), "") << item.label;
      if (testing::inBurmese() && !item.separator) {
        EXPECT_TRUE(hasBurmese(item.label)) << item.label;
      }
      EXPECT_EQ(macWord(item.tooltip), "") << item.tooltip;
    }
  }
}

TEST(ShownTexts, TheCommandLineHelp) {
  std::vector<std::vector<std::string>> commands = {
      {RUVELO_CLI_PATH, "--help"}, {RUVELO_CLI_PATH}, {RUVELO_SETUP_PATH, "--help"}};
  for (const char* command : {"type", "syllables", "lm", "vocab", "decode", "louder", "split",
                              "phrase-cut", "transcribe", "dictate"}) {
    commands.push_back({RUVELO_CLI_PATH, command, "--help"});
  }
  for (const std::vector<std::string>& argv : commands) {
    const testing::ProgramResult result = testing::runProgram(argv);
    const std::string shown = result.out + result.err;
    EXPECT_FALSE(shown.empty()) << argv.back();
    EXPECT_EQ(macWord(shown), "") << argv.back() << ":\n" << shown;
  }
}

}  // namespace
}  // namespace ruvelo
