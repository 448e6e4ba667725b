#include "installer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace ruvelo::setup {
namespace {

using testing::FakeFileSystem;
using testing::FakePlatform;
using Op = FakeFileSystem::Op;
namespace fs = std::filesystem;

const fs::path kFolder = FakePlatform::kInstalled.parent_path();
const fs::path kStaging = kFolder / ".RuveloInput.app.installing";
const fs::path kRetired = kFolder / ".RuveloInput.app.replaced";

TEST(InstallerLocations, FollowTheBundleLayout) {
  FakePlatform platform;
  Installer installer = platform.installer();
  EXPECT_EQ(installer.carriedLocation(), FakePlatform::kCarried);
  EXPECT_EQ(installer.installedLocation(), FakePlatform::kInstalled);
}

TEST(InstallerBundleID, ComesFromTheSetupAppOrTheDefault) {
  struct Case {
    const char* name;
    std::function<void(PlistDict&)> arrange;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"set", [](PlistDict& d) { d["RVInputMethodBundleID"] = std::string("org.example.other"); },
       "org.example.other"},
      {"missing", [](PlistDict&) {}, "com.ruvelo.inputmethod.Ruvelo"},
      {"not a string", [](PlistDict& d) { d["RVInputMethodBundleID"] = std::int64_t{7}; },
       "com.ruvelo.inputmethod.Ruvelo"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    c.arrange(platform.appInfo);
    EXPECT_EQ(platform.installer().bundleID(), c.expected) << c.name;
  }
}

// What lies at the installed and carried locations.
struct QueryCase {
  const char* name;
  std::function<void(FakeFileSystem&)> installed;  // empty: nothing installed
  std::function<void(FakeFileSystem&)> carried;    // replaces the default carried copy (12)
  bool isInstalled;
  bool isUpToDate;
};

auto bundleWith(std::optional<std::string> version, const fs::path& where) {
  return [version, where](FakeFileSystem& files) {
    files.removeAll(where);
    files.addBundle(where, version);
  };
}

TEST(InstallerQueries, InstalledAndUpToDateFollowTheTwoCopies) {
  const fs::path in = FakePlatform::kInstalled;
  const fs::path carried = FakePlatform::kCarried;
  const std::vector<QueryCase> cases = {
      {"nothing installed", nullptr, nullptr, false, false},
      {"same version", bundleWith("12", in), nullptr, true, true},
      {"installed is newer", bundleWith("13", in), nullptr, true, false},
      {"installed is older", bundleWith("11", in), nullptr, true, false},
      {"versions equal only as numbers", bundleWith("12.0", in), nullptr, true, false},
      {"installed has no version", bundleWith(std::nullopt, in), nullptr, true, false},
      {"carried has no version", bundleWith("12", in), bundleWith(std::nullopt, carried), true,
       false},
      {"neither has a version", bundleWith(std::nullopt, in), bundleWith(std::nullopt, carried),
       true, false},
      {"installed is a plain file", [&](FakeFileSystem& f) { f.addFile(in, "x"); }, nullptr, true,
       false},
      {"installed has a broken Info.plist",
       [&](FakeFileSystem& f) { f.addFile(in / "Contents" / "Info.plist", "<plist><dict>"); },
       nullptr, true, false},
      {"installed version is not a string",
       [&](FakeFileSystem& f) {
         f.addFile(in / "Contents" / "Info.plist",
                   "<plist><dict><key>CFBundleVersion</key><integer>12</integer></dict></plist>");
       },
       nullptr, true, false},
      {"carried copy missing", bundleWith("12", in),
       [&](FakeFileSystem& f) { f.removeAll(carried); }, true, false},
  };
  for (const QueryCase& c : cases) {
    FakePlatform platform;
    if (c.installed) c.installed(platform.files);
    if (c.carried) c.carried(platform.files);
    Installer installer = platform.installer();
    EXPECT_EQ(installer.isInstalled(), c.isInstalled) << c.name;
    EXPECT_EQ(installer.isUpToDate(), c.isUpToDate) << c.name;
  }
}

TEST(InstallerQueries, EnabledWhenAnySourceSaysSo) {
  using Source = testing::FakeRegistry::Source;
  const std::vector<std::pair<std::vector<Source>, bool>> cases = {
      {{}, false},
      {{{"a", std::nullopt}}, false},
      {{{"a", false}}, false},
      {{{"a", std::nullopt}, {"b", false}}, false},
      {{{"a", false}, {"b", true}}, true},
      {{{"a", std::nullopt}, {"b", true}}, true},
  };
  for (const auto& [entries, expected] : cases) {
    FakePlatform platform;
    platform.registry.entries = entries;
    EXPECT_EQ(platform.installer().isEnabled(), expected) << entries.size() << " sources";
  }
}

TEST(InstallerQueries, SourcesBelongToTheConfiguredBundleID) {
  FakePlatform platform;
  platform.registry.entries = {{"ruvelo", true}};
  EXPECT_EQ(platform.installer().inputSources(), std::vector<InputSource>{{"ruvelo"}});
  platform.appInfo["RVInputMethodBundleID"] = std::string("org.example.other");
  EXPECT_TRUE(platform.installer().inputSources().empty());
  EXPECT_FALSE(platform.installer().isEnabled());
}

TEST(InstallerQuitRunning, ForcesOnlyTheCopiesThatRefuse) {
  FakePlatform platform;
  platform.running.copies = {{101, true}, {102, false}};
  platform.installer().quitRunning();
  EXPECT_EQ(platform.log, (testing::Log{"terminate 101", "terminate 102", "kill 102"}));
}

// One install scenario: the state before, a step made to fail, and what must hold afterwards.
struct InstallCase {
  const char* name;
  std::optional<std::string> oldVersion;  // the installed copy before, if any
  std::function<void(FakePlatform&)> arrange;
  std::optional<int> errorCode;   // the code install() throws, or nullopt for success
  std::string versionAfter;       // installed version afterwards ("none" when nothing is there)
  bool registered;                // the registry was asked to register the installed copy
  bool enabledAfter;              // the sources were enabled and selected
};

TEST(InstallerInstall, EveryStateAndFailingStep) {
  const std::vector<InstallCase> cases = {
      {"fresh install", std::nullopt, nullptr, std::nullopt, "12", true, true},
      {"no Library folder yet",
       std::nullopt, [](FakePlatform& p) { p.files.removeAll(FakePlatform::kHome / "Library"); },
       std::nullopt, "12", true, true},
      {"update from a newer copy", "13", nullptr, std::nullopt, "12", true, true},
      {"reinstall of the same version", "12", nullptr, std::nullopt, "12", true, true},
      {"installed item is a plain file", std::nullopt,
       [](FakePlatform& p) { p.files.addFile(FakePlatform::kInstalled, "junk"); }, std::nullopt,
       "12", true, true},
      {"leftovers of an interrupted install", "13",
       [](FakePlatform& p) {
         p.files.addBundle(kStaging, "half");
         p.files.addBundle(kRetired, "9");
       },
       std::nullopt, "12", true, true},
      {"folder cannot be created", "13",
       [](FakePlatform& p) { p.files.failOn(Op::createDirectories, kFolder, EROFS); }, EROFS, "13",
       false, false},
      {"Library is a file", std::nullopt,
       [](FakePlatform& p) {
         p.files.removeAll(FakePlatform::kHome / "Library");
         p.files.addFile(FakePlatform::kHome / "Library", "x");
       },
       ENOTDIR, "none", false, false},
      {"carried copy has an unreadable file", "13",
       [](FakePlatform& p) {
         p.files.markUnreadable(FakePlatform::kCarried / "Contents" / "MacOS" / "RuveloInput");
       },
       EACCES, "13", false, false},
      {"copy fails with nothing installed", std::nullopt,
       [](FakePlatform& p) { p.files.failOn(Op::copyTree, FakePlatform::kCarried, ENOSPC); },
       ENOSPC, "none", false, false},
      {"disk full during the copy", "13",
       [](FakePlatform& p) { p.files.failOn(Op::copyTree, FakePlatform::kCarried, ENOSPC); },
       ENOSPC, "13", false, false},
      {"carried copy missing", "13",
       [](FakePlatform& p) { p.files.removeAll(FakePlatform::kCarried); }, ENOENT, "13", false,
       false},
      {"stale staging copy cannot be removed", "13",
       [](FakePlatform& p) {
         p.files.addBundle(kStaging, "half");
         p.files.failOn(Op::removeAll, kStaging, EBUSY);
       },
       EBUSY, "13", false, false},
      {"old copy cannot be moved aside", "13",
       [](FakePlatform& p) { p.files.failOn(Op::rename, FakePlatform::kInstalled, EPERM); }, EPERM,
       "13", false, false},
      {"new copy cannot be moved in", "13",
       [](FakePlatform& p) { p.files.failOn(Op::rename, kStaging, EIO); }, EIO, "13", false, false},
      {"new copy cannot be moved in, nothing installed", std::nullopt,
       [](FakePlatform& p) { p.files.failOn(Op::rename, kStaging, EIO); }, EIO, "none", false,
       false},
      {"registry refuses", "13", [](FakePlatform& p) { p.registry.registerStatus = -50; }, -50,
       "12", true, false},
  };
  for (const InstallCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    if (c.oldVersion) platform.files.addBundle(FakePlatform::kInstalled, c.oldVersion);
    if (c.arrange) c.arrange(platform);
    Installer installer = platform.installer();

    std::optional<int> thrown;
    try {
      installer.install();
    } catch (const InstallerError& error) {
      thrown = error.code();
      EXPECT_STRNE(error.what(), "");
    }
    EXPECT_EQ(thrown, c.errorCode);
    EXPECT_EQ(platform.installedVersion(), c.versionAfter);
    // Staging copies never outlive install(), except one that could not be removed in the first place.
    if (c.errorCode != EBUSY) {
      EXPECT_FALSE(platform.files.exists(kStaging));
    }
    EXPECT_FALSE(platform.files.exists(kRetired));

    auto logged = [&](const std::string& line) {
      return std::find(platform.log.begin(), platform.log.end(), line) != platform.log.end();
    };
    EXPECT_EQ(logged("register " + FakePlatform::kInstalled.string()), c.registered);
    EXPECT_EQ(logged("enable ruvelo"), c.enabledAfter);
    EXPECT_EQ(logged("select ruvelo"), c.enabledAfter);
    EXPECT_EQ(installer.isEnabled(), c.enabledAfter);
  }
}

TEST(InstallerInstall, RunsItsStepsInOrder) {
  FakePlatform platform;
  platform.files.addBundle(FakePlatform::kInstalled, "13");
  platform.running.copies = {{7, false}};
  platform.registry.sourcesOnRegister = {"ruvelo", "ruvelo-extra"};
  platform.installer().install();
  const std::string in = FakePlatform::kInstalled.string();
  EXPECT_EQ(platform.log,
            (testing::Log{
                "terminate 7",
                "kill 7",
                "mkdir " + kFolder.string(),
                "copy " + FakePlatform::kCarried.string() + " -> " + kStaging.string(),
                "rename " + in + " -> " + kRetired.string(),
                "rename " + kStaging.string() + " -> " + in,
                "remove " + kRetired.string(),
                "register " + in,
                "enable ruvelo",
                "select ruvelo",
                "enable ruvelo-extra",
                "select ruvelo-extra",
            }));
}

TEST(InstallerInstall, OldCopyIsLeftWhollyIntactWhenTheCopyFails) {
  FakePlatform platform;
  platform.files.addBundle(FakePlatform::kInstalled, "13");
  platform.files.addFile(FakePlatform::kInstalled / "Contents" / "Resources" / "vocab.json", "[]");
  const auto before = platform.files.listUnder(FakePlatform::kInstalled);
  platform.files.markUnreadable(FakePlatform::kCarried / "Contents" / "MacOS" / "RuveloInput");
  EXPECT_THROW(platform.installer().install(), InstallerError);
  EXPECT_EQ(platform.files.listUnder(FakePlatform::kInstalled), before);
  EXPECT_EQ(platform.files.listUnder(kFolder).size(), before.size() + 1);  // + the bundle itself
}

TEST(InstallerInstall, RegistrationErrorNamesTheStatus) {
  FakePlatform platform;
  platform.registry.registerStatus = 3;
  try {
    platform.installer().install();
    FAIL() << "install() succeeded";
  } catch (const InstallerError& error) {
    EXPECT_EQ(error.code(), 3);
    EXPECT_NE(std::string(error.what()).find("status 3"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("the registry refused it"), std::string::npos);
  }
}

struct UninstallCase {
  const char* name;
  bool installedBefore;
  bool removalFails;
  bool throws;
  bool installedAfter;
};

TEST(InstallerUninstall, DisablesQuitsAndRemoves) {
  const std::vector<UninstallCase> cases = {
      {"installed", true, false, false, false},
      {"nothing installed", false, false, false, false},
      {"removal fails", true, true, true, true},
  };
  for (const UninstallCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    if (c.installedBefore) platform.files.addBundle(FakePlatform::kInstalled, "12");
    if (c.removalFails) platform.files.failOn(Op::removeAll, FakePlatform::kInstalled, EBUSY);
    platform.registry.entries = {{"ruvelo", true}, {"ruvelo-extra", std::nullopt}};
    platform.running.copies = {{5, true}};
    Installer installer = platform.installer();

    bool threw = false;
    try {
      installer.uninstall();
    } catch (const InstallerError& error) {
      threw = true;
      EXPECT_EQ(error.code(), EBUSY);
    }
    EXPECT_EQ(threw, c.throws);
    EXPECT_EQ(installer.isInstalled(), c.installedAfter);
    EXPECT_FALSE(installer.isEnabled());
    // The registry entries themselves stay.
    EXPECT_EQ(installer.inputSources().size(), 2u);
    testing::Log expected = {"disable ruvelo", "disable ruvelo-extra", "terminate 5"};
    if (c.installedBefore) expected.push_back("remove " + FakePlatform::kInstalled.string());
    EXPECT_EQ(platform.log, expected);
  }
}

TEST(InstallerSettings, OpensTheDesktopsInputSettings) {
  FakePlatform platform;
  platform.installer().openInputSettings();
  EXPECT_EQ(platform.log, testing::Log{"open input settings"});
}

}  // namespace
}  // namespace ruvelo::setup
