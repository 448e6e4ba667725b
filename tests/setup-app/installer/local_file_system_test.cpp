// The installer over the real file system and real bundles, in a temporary folder; the registry,
// running copies and desktop stay fakes (the Linux adapters have their own tests).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "disk_bundles.h"
#include "fake_platform.h"
#include "installer.h"
#include "local_file_system.h"

namespace ruvelo::setup {
namespace {

namespace fs = std::filesystem;

class RealFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("ruvelo-setup-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    writeBundle(carried(), "12");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path home() const { return root_ / "home"; }
  fs::path app() const { return root_ / "Ruvelo.app"; }
  fs::path carried() const {
    return app() / "Contents" / "Library" / "InputMethods" / "RuveloInput.app";
  }
  fs::path installed() const { return home() / "Library" / "Input Methods" / "RuveloInput.app"; }

  static void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  static void writeBundle(const fs::path& bundle, const std::string& version) {
    writeFile(bundle / "Contents" / "Info.plist",
              testing::infoPlist({{"CFBundleVersion", version}}));
    writeFile(bundle / "Contents" / "MacOS" / "RuveloInput", "#!/bin/sh\n");
    writeFile(bundle / "Contents" / "Resources" / "vocab.json", "[null]");
  }

  Installer installer() {
    return Installer(InstallerContext{home(), app(), {}, files_, bundles_, registry_, running_,
                                      desktop_, UserTexts{}});
  }

  fs::path root_;
  testing::Log log_;
  LocalFileSystem files_;
  DiskBundles bundles_;
  testing::FakeRegistry registry_{log_};
  testing::FakeRunningCopies running_{log_};
  testing::FakeDesktop desktop_{log_};
};

TEST_F(RealFiles, InstallUpdateFailAndUninstall) {
  Installer setup = installer();
  EXPECT_FALSE(setup.isInstalled());

  setup.install();
  EXPECT_TRUE(setup.isInstalled());
  EXPECT_TRUE(setup.isUpToDate());
  EXPECT_TRUE(fs::is_regular_file(installed() / "Contents" / "Resources" / "vocab.json"));

  // An installed copy of another version is replaced, and files only the old copy had go.
  fs::remove_all(installed());
  writeBundle(installed(), "13");
  writeFile(installed() / "Contents" / "Resources" / "stale.txt", "old");
  EXPECT_FALSE(setup.isUpToDate());
  setup.install();
  EXPECT_TRUE(setup.isUpToDate());
  EXPECT_FALSE(fs::exists(installed() / "Contents" / "Resources" / "stale.txt"));

  // A carried copy that cannot be copied whole (a FIFO cannot be copied, even by root) leaves the
  // installed copy working and no staging copy behind.
  fs::remove_all(installed());
  writeBundle(installed(), "13");
  ASSERT_EQ(::mkfifo((carried() / "Contents" / "Resources" / "pipe").c_str(), 0600), 0);
  EXPECT_THROW(setup.install(), InstallerError);
  EXPECT_EQ(stringValue(*bundles_.info(installed()), "CFBundleVersion"), "13");
  EXPECT_EQ(std::distance(fs::directory_iterator(installed().parent_path()),
                          fs::directory_iterator()),
            1);

  setup.uninstall();
  EXPECT_FALSE(setup.isInstalled());
  EXPECT_TRUE(fs::exists(installed().parent_path()));
}

TEST_F(RealFiles, CopyAndRenameRefuseAnExistingDestination) {
  fs::create_directories(root_ / "empty");
  EXPECT_THROW(files_.copyTree(carried(), root_ / "empty"), InstallerError);
  EXPECT_THROW(files_.rename(carried(), root_ / "empty"), InstallerError);
  EXPECT_TRUE(fs::exists(carried()));
  try {
    files_.copyTree(root_ / "missing", root_ / "copy");
    FAIL();
  } catch (const InstallerError& error) {
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_NE(std::string(error.what()).find("missing"), std::string::npos) << error.what();
  }
}

TEST_F(RealFiles, BundleReadingTellsNotABundleFromNoKey) {
  fs::create_directories(root_ / "plain");
  fs::create_directories(root_ / "bare.app" / "Contents");
  writeFile(root_ / "broken.app" / "Contents" / "Info.plist", "<plist><dict>");
  writeFile(root_ / "file.app", "x");

  EXPECT_EQ(bundles_.info(root_ / "plain"), std::nullopt);
  EXPECT_EQ(bundles_.info(root_ / "file.app"), std::nullopt);
  EXPECT_EQ(bundles_.info(root_ / "broken.app"), std::nullopt);
  ASSERT_TRUE(bundles_.info(root_ / "bare.app").has_value());
  EXPECT_TRUE(bundles_.info(root_ / "bare.app")->empty());
  EXPECT_EQ(stringValue(*bundles_.info(carried()), "CFBundleVersion"), "12");
}

}  // namespace
}  // namespace ruvelo::setup
