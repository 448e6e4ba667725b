// One setup window per session and the state watch, on the real pieces: a private D-Bus session
// bus (a dbus-daemon started for the test) and GIO's file monitors on a temporary folder.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "install_state_watch.h"
#include "session_instance.h"
#include "test_folder.h"

namespace ruvelo::setup {
namespace {

namespace fs = std::filesystem;

// Runs the GLib main loop until done() or the time is up.
bool iterateUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A session bus of the test's own.
class PrivateBus {
 public:
  PrivateBus() {
    const gchar* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address", nullptr};
    daemon_ = g_subprocess_newv(argv,
                                static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                              G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                                nullptr);
    if (daemon_ == nullptr) return;
    GDataInputStream* lines =
        g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
    gchar* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
    if (line != nullptr) address = line;
    g_free(line);
    g_object_unref(lines);
  }
  ~PrivateBus() {
    if (daemon_ == nullptr) return;
    g_subprocess_force_exit(daemon_);
    g_subprocess_wait(daemon_, nullptr, nullptr);
    g_object_unref(daemon_);
  }
  std::string address;

 private:
  GSubprocess* daemon_ = nullptr;
};

TEST(SessionInstance, TheSecondStartShowsTheFirstsWindow) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
  SessionInstance first(bus.address);
  std::vector<std::string> activations;
  ASSERT_EQ(first.claim([&](const std::string& id) { activations.push_back(id); }),
            SessionInstance::Role::first);

  SessionInstance second(bus.address);
  ASSERT_EQ(second.claim([](const std::string&) { ADD_FAILURE() << "the second was asked"; }),
            SessionInstance::Role::other);
  // The call waits for the answer, which the first gives from the main loop. An id longer than
  // any launcher makes is dropped, and the window still shown.
  const std::string longest(1024, 'x');
  const std::string tooLong(1025, 'x');
  for (const std::string& id : {std::string("launcher-1_TIME1234"), longest, tooLong}) {
    bool answered = false;
    const std::size_t before = activations.size();
    std::thread caller([&] { answered = second.activateFirst(id); });
    EXPECT_TRUE(iterateUntil([&] { return activations.size() > before; }, std::chrono::seconds(5)));
    caller.join();
    EXPECT_TRUE(answered);
  }
  EXPECT_EQ(activations, (std::vector<std::string>{"launcher-1_TIME1234", longest, ""}));
}

TEST(SessionInstance, WithoutABusEveryStartIsAlone) {
  SessionInstance instance("unix:path=/nonexistent/ruvelo-bus");
  EXPECT_EQ(instance.claim([](const std::string&) {}), SessionInstance::Role::alone);
  EXPECT_FALSE(instance.activateFirst(""));
}

TEST(SessionInstance, AnOwnerThatIsGoneLetsTheNextStartOwnTheName) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address.empty());
  {
    SessionInstance first(bus.address);
    ASSERT_EQ(first.claim([](const std::string&) {}), SessionInstance::Role::first);
  }
  bool owned = iterateUntil(
      [&] {
        SessionInstance probe(bus.address);
        return probe.claim([](const std::string&) {}) == SessionInstance::Role::first;
      },
      std::chrono::seconds(5));
  EXPECT_TRUE(owned);
}

TEST(InstallStateWatch, ABurstOfChangesMakesOneCall) {
  const fs::path folder = ruvelo::testing::freshTestFolder("state-watch");
  InstallStateWatch watch({folder, folder / "not-there-yet"});
  int calls = 0;
  watch.onChange([&] { ++calls; });
  // Let the monitors settle before changing anything.
  iterateUntil([] { return false; }, std::chrono::milliseconds(200));
  for (int i = 0; i < 5; ++i) std::ofstream(folder / ("file" + std::to_string(i))) << i;
  EXPECT_TRUE(iterateUntil([&] { return calls > 0; }, std::chrono::seconds(5)));
  iterateUntil([] { return false; }, std::chrono::milliseconds(600));
  EXPECT_EQ(calls, 1);

  fs::remove_all(folder / "file3");
  EXPECT_TRUE(iterateUntil([&] { return calls == 2; }, std::chrono::seconds(5)))
      << "a removal is a change too";
  watch.onChange({});
  std::ofstream(folder / "after") << "x";
  iterateUntil([] { return false; }, std::chrono::milliseconds(600));
  EXPECT_EQ(calls, 2) << "no calls once the function is cleared";
  fs::remove_all(folder);
}

// A framework daemon (re)starting or ending changes no file, yet whether Ruvelo types: its name
// on the bus taking an owner or losing it is a change, watching it from the start is not.
TEST(InstallStateWatch, AFrameworkTakingOrLeavingItsBusNameIsAChange) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
  const fs::path folder = ruvelo::testing::freshTestFolder("state-watch-names");
  InstallStateWatch watch({folder}, {"org.fcitx.Fcitx5"}, bus.address);
  int calls = 0;
  watch.onChange([&] { ++calls; });
  iterateUntil([] { return false; }, std::chrono::milliseconds(600));
  EXPECT_EQ(calls, 0) << "the name's first report is no change";

  GDBusConnection* daemon = g_dbus_connection_new_for_address_sync(
      bus.address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(daemon, nullptr);
  const guint owner = g_bus_own_name_on_connection(daemon, "org.fcitx.Fcitx5",
                                                   G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                                   nullptr, nullptr);
  EXPECT_TRUE(iterateUntil([&] { return calls == 1; }, std::chrono::seconds(5)))
      << "the daemon's start";
  g_bus_unown_name(owner);
  g_dbus_connection_close_sync(daemon, nullptr, nullptr);
  g_object_unref(daemon);
  EXPECT_TRUE(iterateUntil([&] { return calls == 2; }, std::chrono::seconds(5)))
      << "the daemon's end";
  fs::remove_all(folder);
}

}  // namespace
}  // namespace ruvelo::setup
