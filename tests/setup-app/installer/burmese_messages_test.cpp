// The installer's failure messages on a Burmese desktop (the build tree's catalogue, run with
// LANGUAGE=my): the real file system's failures and a registry's status read in Burmese, with no
// English word left in them but the paths, the numbers and the names of programs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "fake_setup_platform.h"
#include "installer.h"
#include "local_file_system.h"
#include "setup_actions.h"
#include "test_language.h"

namespace ruvelo::setup {
namespace {

namespace fs = std::filesystem;

// The words of text in Latin letters that are neither a path (quoted in “”, or holding a slash)
// nor a program's name.
std::vector<std::string> englishWords(const std::string& text) {
  static const std::set<std::string> names = {"Ruvelo", "IBus", "fcitx5", "GNOME"};
  std::vector<std::string> found;
  std::string word;
  bool inQuote = false;
  auto flush = [&] {
    while (!word.empty() && std::string("().,:;-").find(word.back()) != std::string::npos) {
      word.pop_back();
    }
    while (!word.empty() && std::string("().,:;-").find(word.front()) != std::string::npos) {
      word.erase(0, 1);
    }
    const bool latin = word.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") !=
                       std::string::npos;
    if (latin && word.find('/') == std::string::npos && !names.contains(word)) {
      found.push_back(word);
    }
    word.clear();
  };
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 3, "\u201c") == 0 || text.compare(at, 3, "\u201d") == 0) {
      inQuote = text.compare(at, 3, "\u201c") == 0;
      word.clear();
      at += 2;
    } else if (inQuote) {
      continue;
    } else if (text[at] == ' ' || static_cast<unsigned char>(text[at]) >= 0x80) {
      flush();
    } else {
      word += text[at];
    }
  }
  flush();
  return found;
}

UserTexts desktopTexts() {
  UserTexts texts;
  texts.translator = [](const char* english) { return translated(english); };
  return texts;
}

class BurmeseInstallerMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    ::ruvelo::testing::useTestLanguage();
    ASSERT_TRUE(::ruvelo::testing::inBurmese()) << "run with LANGUAGE=my";
    root_ = fs::temp_directory_path() / ("ruvelo-burmese-messages-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "folder");
    std::ofstream(root_ / "file") << "x";
  }
  void TearDown() override { fs::remove_all(root_); }

  // What a failing file operation says, in the language of texts.
  std::string failure(const UserTexts& texts, const std::function<void(FileSystem&)>& step) {
    LocalFileSystem files(texts);
    try {
      step(files);
    } catch (const InstallerError& error) {
      return error.what();
    }
    ADD_FAILURE() << "the step did not fail";
    return {};
  }

  fs::path root_;
};

TEST_F(BurmeseInstallerMessages, FileSystemFailuresHaveNoEnglishWords) {
  const fs::path root = root_;
  const struct {
    const char* name;
    std::function<void(FileSystem&)> step;
  } cases[] = {
      {"copy of a missing folder", [&](FileSystem& f) { f.copyTree(root / "gone", root / "to"); }},
      {"copy onto a file", [&](FileSystem& f) { f.copyTree(root / "folder", root / "file"); }},
      {"move onto a folder", [&](FileSystem& f) { f.rename(root / "file", root / "folder"); }},
      {"folder below a file", [&](FileSystem& f) { f.createDirectories(root / "file" / "sub"); }},
      {"unique folder in a missing one",
       [&](FileSystem& f) { f.makeUniqueFolder(root / "gone", "work-"); }},
      {"lock below a file",
       [&](FileSystem& f) { f.lock(root / "file" / "lock", std::chrono::milliseconds(0)); }},
  };
  for (const auto& c : cases) {
    const std::string english = failure(UserTexts{}, c.step);
    const std::string burmese = failure(desktopTexts(), c.step);
    // The check finds the English words of the same failure, so a reason left untranslated is
    // seen.
    EXPECT_FALSE(englishWords(english).empty()) << c.name << ": " << english;
    EXPECT_EQ(englishWords(burmese), std::vector<std::string>{}) << c.name << ": " << burmese;
    EXPECT_NE(burmese.find(root.string()), std::string::npos) << c.name << ": " << burmese;
  }
}

TEST_F(BurmeseInstallerMessages, ARegistryStatusReadsInBurmese) {
  testing::FakePlatform platform;
  platform.registry.registerStatus = 7;
  platform.texts = desktopTexts();
  const ActionOutcome outcome = runInstall(platform.installer());
  EXPECT_FALSE(outcome.succeeded);
  // The registry's own reason follows (the fake's is English); what comes before it is Burmese.
  const std::string status =
      filled(translated("%s (status %s)"),
             {translated("Could not register Ruvelo with the input sources"), "7"});
  EXPECT_EQ(outcome.message.rfind(translated("Could not install: ") + status, 0), 0u)
      << outcome.message;
  EXPECT_EQ(englishWords(status), std::vector<std::string>{}) << status;
}

}  // namespace
}  // namespace ruvelo::setup
