#include "linux_desktop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace ruvelo::setup {
namespace {

namespace fs = std::filesystem;

class LinuxDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("ruvelo-desktop-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
  }
  void TearDown() override { fs::remove_all(root_); }

  // A program that records its arguments in a file beside it.
  void addProgram(const std::string& name) {
    const fs::path program = root_ / "bin" / name;
    std::ofstream(program) << "#!/bin/sh\necho \"$0 $*\" > \"" << (root_ / "ran").string()
                           << "\"\n";
    fs::permissions(program, fs::perms::owner_all);
  }
  std::string ran() {
    for (int i = 0; i < 300 && !fs::exists(root_ / "ran"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(root_ / "ran");
    std::string line;
    std::getline(in, line);
    return line;
  }

  fs::path root_;
};

TEST_F(LinuxDesktopTest, PrefersGnomeKeyboardPanelThenIBusPreferences) {
  LinuxDesktop desktop((root_ / "bin").string());
  EXPECT_TRUE(desktop.inputSettingsCommand().empty());
  desktop.openInputSettings();  // nothing to open: nothing happens

  addProgram("ibus-setup");
  EXPECT_EQ(desktop.inputSettingsCommand(),
            std::vector<std::string>{(root_ / "bin" / "ibus-setup").string()});
  addProgram("gnome-control-center");
  desktop.openInputSettings();
  EXPECT_EQ(ran(), (root_ / "bin" / "gnome-control-center").string() + " keyboard");
}

TEST_F(LinuxDesktopTest, RejectsTextThatIsNoAddress) {
  LinuxDesktop desktop((root_ / "bin").string());
  EXPECT_FALSE(desktop.openUrl("not an address"));
}

TEST_F(LinuxDesktopTest, RegistersTheSetupAppByItsBundleIdentifier) {
  const fs::path program = "/opt/Ruvelo Apps/Ruvelo.app/Contents/MacOS/Ruvelo";
  ASSERT_TRUE(registerSetupApp(program, root_ / "applications"));
  std::ifstream in(root_ / "applications" / "com.ruvelo.mac.desktop");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Exec=\"" + program.string() + "\"\n"), std::string::npos);
  EXPECT_TRUE(registerSetupApp(program, root_ / "applications"));
  EXPECT_FALSE(fs::exists(root_ / "applications" / "com.ruvelo.mac.desktop.tmp"));
}

}  // namespace
}  // namespace ruvelo::setup
