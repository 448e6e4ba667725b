// Runs inside the private fcitx5 session that fcitx5_session_test.sh starts (a temporary HOME, a
// private D-Bus session bus without activatable services, fcitx5 with only the addons it needs);
// skipped anywhere else. The script runs the phases in its own order, starting and stopping fcitx5
// between them.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "disk_bundles.h"
#include "fake_setup_platform.h"
#include "fcitx5_controller.h"
#include "fcitx5_input_source_registry.h"
#include "installer.h"
#include "linux_desktop.h"
#include "local_file_system.h"
#include "proc_running_copies.h"
#include "session_framework_probe.h"
#include "setup_actions.h"

namespace ruvelo::setup {
namespace {

namespace fs = std::filesystem;
using Items = std::vector<std::string>;

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Items itemsOf(const Fcitx5Group& group) {
  Items names;
  for (const auto& item : group.items) names.push_back(item.first);
  return names;
}

bool contains(const Items& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class Fcitx5Session : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("RUVELO_FCITX5_SESSION") == nullptr) {
      GTEST_SKIP() << "runs inside fcitx5_session_test.sh";
    }
    home_ = std::getenv("HOME");
    locations_ = Fcitx5Locations::forCurrentUser();
    // The system's folders of the session: fcitx5's own, without a Ruvelo a package may have put
    // on this machine.
    locations_.systemData = std::getenv("RUVELO_FCITX5_SYSTEM_DATA");
    locations_.systemAddons = std::getenv("RUVELO_FCITX5_SYSTEM_ADDONS");
  }

  fs::path app() const { return home_ / "Applications" / "Ruvelo.app"; }
  fs::path installed() const { return userInstallFolder() / "RuveloInput.app"; }
  fs::path installedLibrary() const { return installed() / "Contents" / "Fcitx5" / "ruvelo.so"; }

  Installer installer(Fcitx5InputSourceRegistry& registry) {
    return Installer(InstallerContext{.home = home_,
                                      .appBundle = app(),
                                      .appInfo = {},
                                      .files = files_,
                                      .bundles = bundles_,
                                      .registry = registry,
                                      .running = running_,
                                      .desktop = desktop_,
                                      .texts = testing::markedTexts(),
                                      .installFolder = userInstallFolder(),
                                      .framework = Framework::fcitx5});
  }

  Items currentGroupItems() const {
    std::optional<Fcitx5Group> group = controller_.group(controller_.currentGroup());
    return group ? itemsOf(*group) : Items{};
  }

  // Whether the running fcitx5 switches a focused text field to ruvelo and has the installed
  // library mapped: it really loads the addon. The field is an input context of fcitx5's D-Bus
  // frontend, the interface its GTK and Qt modules use.
  bool loadsInstalledAddon() const {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a(ss)"));
    g_variant_builder_add(&hints, "(ss)", "program", "ruvelo-setup-test");
    GVariant* created = g_dbus_connection_call_sync(
        bus, "org.fcitx.Fcitx5", "/org/freedesktop/portal/inputmethod",
        "org.fcitx.Fcitx.InputMethod1", "CreateInputContext", g_variant_new("(a(ss))", &hints),
        G_VARIANT_TYPE("(oay)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr);
    bool loaded = false;
    if (created != nullptr) {
      const gchar* path = nullptr;
      g_variant_get(created, "(&o@ay)", &path, nullptr);
      GVariant* focused = g_dbus_connection_call_sync(
          bus, "org.fcitx.Fcitx5", path, "org.fcitx.Fcitx.InputContext1", "FocusIn", nullptr,
          nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr);
      if (focused != nullptr) g_variant_unref(focused);
      controller_.setCurrentInputMethod(kFcitx5InputMethod);
      GVariant* current = g_dbus_connection_call_sync(
          bus, "org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1",
          "CurrentInputMethod", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
          5000, nullptr, nullptr);
      if (current != nullptr) {
        const gchar* name = nullptr;
        g_variant_get(current, "(&s)", &name);
        loaded = std::string(name) == kFcitx5InputMethod &&
                 fileText("/proc/" + std::to_string(controller_.processID()) + "/maps")
                         .find(installedLibrary().string()) != std::string::npos;
        g_variant_unref(current);
      }
      g_variant_unref(created);
    }
    g_object_unref(bus);
    return loaded;
  }

  fs::path home_;
  Fcitx5Locations locations_;
  LocalFileSystem files_;
  DiskBundles bundles_;
  ProcRunningCopies running_;
  testing::Log log_;
  testing::FakeDesktop desktop_{log_};
  Fcitx5Controller controller_;
};

// The session the script started: fcitx5 runs, with the user's group keyboard-us, keyboard-de.
TEST_F(Fcitx5Session, RunningInstallEnableAndUninstall) {
  ASSERT_TRUE(controller_.running());
  // fcitx5's IBus front end owns IBus's name too: that is fcitx5, not an IBus daemon.
  EXPECT_EQ(sessionBusOwner("org.freedesktop.IBus"), sessionBusOwner("org.fcitx.Fcitx5"));
  const FrameworkEvidence evidence = SessionFrameworkProbe({}).evidence();
  EXPECT_TRUE(evidence.fcitx5Running);
  EXPECT_FALSE(evidence.ibusRunning);
  EXPECT_EQ(chooseFramework(evidence), Framework::fcitx5);
  ASSERT_EQ(currentGroupItems(), (Items{"keyboard-us", "keyboard-de"}));
  Fcitx5InputSourceRegistry registry(locations_, "us");
  const Installer setup = installer(registry);
  ASSERT_FALSE(setup.isInstalled());
  EXPECT_FALSE(setup.isRunning());

  const ActionOutcome outcome = runInstall(setup);
  EXPECT_TRUE(outcome.succeeded) << outcome.message;
  EXPECT_EQ(outcome.message, "[installedAndEnabled]");
  EXPECT_TRUE(setup.isInstalled());
  EXPECT_TRUE(setup.isEnabled());
  EXPECT_TRUE(setup.isRunning()) << setup.notRunningReason();
  EXPECT_TRUE(contains(controller_.inputMethods(), "ruvelo"));
  EXPECT_EQ(currentGroupItems(), (Items{"keyboard-us", "keyboard-de", "ruvelo"}));
  // The description names the home copy's library, which fcitx5 loads from there.
  EXPECT_NE(fileText(locations_.userData / "addon" / "ruvelo.conf")
                .find("Library=" + (installed() / "Contents" / "Fcitx5" / "ruvelo").string()),
            std::string::npos);
  EXPECT_TRUE(loadsInstalledAddon());
  // Installing again changes nothing in the group.
  EXPECT_TRUE(runInstall(setup).succeeded);
  EXPECT_EQ(currentGroupItems(), (Items{"keyboard-us", "keyboard-de", "ruvelo"}));

  const long before = controller_.processID();
  const ActionOutcome removed = runUninstall(setup);
  EXPECT_TRUE(removed.succeeded) << removed.message;
  EXPECT_FALSE(fs::exists(installed()));
  EXPECT_FALSE(fs::exists(locations_.userData / "addon" / "ruvelo.conf"));
  EXPECT_FALSE(fs::exists(locations_.userData / "inputmethod" / "ruvelo.conf"));
  // fcitx5 forgot it (a new process: it restarted), with the user's group as it was.
  ASSERT_TRUE(controller_.running());
  EXPECT_NE(controller_.processID(), before);
  EXPECT_FALSE(contains(controller_.inputMethods(), "ruvelo"));
  EXPECT_EQ(currentGroupItems(), (Items{"keyboard-us", "keyboard-de"}));
  EXPECT_FALSE(setup.isInstalled());
  EXPECT_FALSE(setup.isEnabled());
}

// fcitx5 is not running; the profile holds two groups, "Other" the current one.
TEST_F(Fcitx5Session, StoppedInstall) {
  ASSERT_FALSE(controller_.running());
  const std::string before = fileText(locations_.profile);
  Fcitx5InputSourceRegistry registry(locations_, "us");
  const Installer setup = installer(registry);
  const ActionOutcome outcome = runInstall(setup);
  EXPECT_TRUE(outcome.succeeded) << outcome.message;
  EXPECT_EQ(outcome.message, "[inputSystemNotRunning]");
  EXPECT_TRUE(setup.isEnabled());
  const std::string after = fileText(locations_.profile);
  EXPECT_NE(after.find("[Groups/1/Items/2]\n# Name\nName=ruvelo"), std::string::npos) << after;
  EXPECT_EQ(after.find("[Groups/0/Items/2]"), std::string::npos) << after;
}

// fcitx5 started after the install: it lists and loads Ruvelo, in the current group after the
// user's input methods.
TEST_F(Fcitx5Session, StoppedNextFcitx5LoadsIt) {
  ASSERT_TRUE(controller_.running());
  EXPECT_EQ(controller_.currentGroup(), "Other");
  EXPECT_EQ(currentGroupItems(), (Items{"keyboard-us", "keyboard-fr", "ruvelo"}));
  EXPECT_EQ(itemsOf(*controller_.group("Default")), (Items{"keyboard-us", "keyboard-de"}));
  EXPECT_TRUE(contains(controller_.inputMethods(), "ruvelo"));
  EXPECT_TRUE(loadsInstalledAddon());
}

TEST_F(Fcitx5Session, StoppedUninstall) {
  ASSERT_FALSE(controller_.running());
  Fcitx5InputSourceRegistry registry(locations_, "us");
  const Installer setup = installer(registry);
  const ActionOutcome outcome = runUninstall(setup);
  EXPECT_TRUE(outcome.succeeded) << outcome.message;
  EXPECT_FALSE(setup.isEnabled());
  EXPECT_FALSE(setup.isInstalled());
  EXPECT_EQ(fileText(locations_.profile).find("ruvelo"), std::string::npos);
}

// The next fcitx5 lists no Ruvelo and keeps both groups as they were.
TEST_F(Fcitx5Session, StoppedNextFcitx5ForgetsIt) {
  ASSERT_TRUE(controller_.running());
  EXPECT_FALSE(contains(controller_.inputMethods(), "ruvelo"));
  EXPECT_EQ(controller_.currentGroup(), "Other");
  EXPECT_EQ(currentGroupItems(), (Items{"keyboard-us", "keyboard-fr"}));
  EXPECT_EQ(itemsOf(*controller_.group("Default")), (Items{"keyboard-us", "keyboard-de"}));
}

// A profile fcitx5's configuration parser refuses is kept byte for byte: installing registers
// Ruvelo but says how to add it; uninstalling leaves the file too.
TEST_F(Fcitx5Session, StoppedMalformedProfileIsKept) {
  ASSERT_FALSE(controller_.running());
  const std::string malformed = "[Groups/0\nName=Default\n[Groups/0/Items/0]\nName=keyboard-us\n";
  fs::create_directories(locations_.profile.parent_path());
  std::ofstream(locations_.profile) << malformed;
  Fcitx5InputSourceRegistry registry(locations_, "us");
  const Installer setup = installer(registry);
  const ActionOutcome outcome = runInstall(setup);
  EXPECT_TRUE(outcome.succeeded) << outcome.message;
  EXPECT_FALSE(setup.isEnabled());
  EXPECT_EQ(fileText(locations_.profile), malformed);
  EXPECT_TRUE(fs::exists(locations_.userData / "inputmethod" / "ruvelo.conf"));
  EXPECT_TRUE(runUninstall(setup).succeeded);
  EXPECT_EQ(fileText(locations_.profile), malformed);
  EXPECT_FALSE(fs::exists(locations_.userData / "inputmethod" / "ruvelo.conf"));
  fs::remove(locations_.profile);
}

}  // namespace
}  // namespace ruvelo::setup
