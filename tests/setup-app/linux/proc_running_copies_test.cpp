#include "proc_running_copies.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace ruvelo::setup {
namespace {

namespace fs = std::filesystem;

// A session bus address of this test process alone, so that copies started by another test
// running at the same time (CTest runs the cases of this file in parallel) never count.
const std::string kSessionBus =
    "unix:path=/tmp/ruvelo-test-session-bus-" + std::to_string(::getpid());

// A process started from a copy of sleep inside a bundle with the given identifier, on the given
// session bus.
class BundledProcess {
 public:
  BundledProcess(const fs::path& bundle, const std::string& identifier,
                 const std::string& sessionBus = kSessionBus) {
    fs::create_directories(bundle / "Contents" / "MacOS");
    std::ofstream(bundle / "Contents" / "Info.plist")
        << "<plist><dict><key>CFBundleIdentifier</key><string>" << identifier
        << "</string></dict></plist>";
    const fs::path program = bundle / "Contents" / "MacOS" / "RuveloInput";
    fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string variable = "DBUS_SESSION_BUS_ADDRESS=" + sessionBus;
      const char* environment[] = {variable.c_str(), nullptr};
      ::execle(program.c_str(), "RuveloInput", "30", static_cast<char*>(nullptr), environment);
      ::_exit(127);
    }
    // Wait until the child runs the bundled program rather than this test.
    for (int i = 0; i < 200; ++i) {
      std::error_code error;
      if (fs::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error) == program) break;
      ::usleep(10000);
    }
  }
  ~BundledProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  long pid() const { return pid_; }
  // The signal that ended the process.
  int waitForSignal() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

 private:
  pid_t pid_ = -1;
};

class ProcRunningCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("ruvelo-proc-" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(ProcRunningCopiesTest, FindsOnlyCopiesOfTheBundleIdentifierAndEndsThem) {
  BundledProcess ours(root_ / "RuveloInput.app", "com.ruvelo.inputmethod.Ruvelo");
  BundledProcess other(root_ / "Other.app", "org.example.other");
  ProcRunningCopies copies("/proc", kSessionBus);

  std::vector<RunningCopy> found = copies.running("com.ruvelo.inputmethod.Ruvelo");
  ASSERT_EQ(found, std::vector<RunningCopy>{{ours.pid()}});
  const long ourPid = ours.pid();

  EXPECT_TRUE(copies.terminate(found[0]));
  EXPECT_EQ(ours.waitForSignal(), SIGTERM);

  std::vector<RunningCopy> others = copies.running("org.example.other");
  ASSERT_EQ(others, std::vector<RunningCopy>{{other.pid()}});
  copies.forceTerminate(others[0]);
  EXPECT_EQ(other.waitForSignal(), SIGKILL);

  EXPECT_TRUE(copies.running("com.ruvelo.inputmethod.Ruvelo").empty());
  EXPECT_FALSE(copies.terminate(RunningCopy{ourPid}));  // gone: nothing to send to
}

TEST_F(ProcRunningCopiesTest, OnlyCopiesOfThisSessionBusCount) {
  BundledProcess here(root_ / "Here" / "RuveloInput.app", "com.ruvelo.inputmethod.Ruvelo");
  BundledProcess otherLogin(root_ / "Other" / "RuveloInput.app", "com.ruvelo.inputmethod.Ruvelo",
                            "unix:path=/run/user/other/bus");
  BundledProcess noBus(root_ / "None" / "RuveloInput.app", "com.ruvelo.inputmethod.Ruvelo", "");
  EXPECT_EQ(ProcRunningCopies("/proc", kSessionBus).running("com.ruvelo.inputmethod.Ruvelo"),
            std::vector<RunningCopy>{{here.pid()}});
  // With no session bus of its own, the setup app cannot tell sessions apart: every copy counts.
  std::vector<RunningCopy> all =
      ProcRunningCopies("/proc", std::nullopt).running("com.ruvelo.inputmethod.Ruvelo");
  for (long pid : {here.pid(), otherLogin.pid(), noBus.pid()}) {
    EXPECT_NE(std::find(all.begin(), all.end(), RunningCopy{pid}), all.end()) << pid;
  }
}

TEST_F(ProcRunningCopiesTest, BundlesThatCannotBeReadArePassedOver) {
  BundledProcess ours(root_ / "RuveloInput.app", "com.ruvelo.inputmethod.Ruvelo");
  // Info.plist as a FIFO would block the reader, as a deeply nested list could exhaust it, as a
  // huge file would fill memory: such bundles are skipped, the others still found.
  BundledProcess fifo(root_ / "Fifo.app", "com.ruvelo.inputmethod.Ruvelo");
  fs::remove(root_ / "Fifo.app" / "Contents" / "Info.plist");
  ASSERT_EQ(::mkfifo((root_ / "Fifo.app" / "Contents" / "Info.plist").c_str(), 0600), 0);
  BundledProcess deep(root_ / "Deep.app", "com.ruvelo.inputmethod.Ruvelo");
  {
    std::ofstream plist(root_ / "Deep.app" / "Contents" / "Info.plist");
    plist << "<plist>";
    for (int i = 0; i < 30000; ++i) plist << "<array>";
    for (int i = 0; i < 30000; ++i) plist << "</array>";
    plist << "</plist>";
  }
  BundledProcess huge(root_ / "Huge.app", "com.ruvelo.inputmethod.Ruvelo");
  fs::resize_file(root_ / "Huge.app" / "Contents" / "Info.plist", 64 << 20);

  ProcRunningCopies copies("/proc", kSessionBus);
  EXPECT_EQ(copies.running("com.ruvelo.inputmethod.Ruvelo"), std::vector<RunningCopy>{{ours.pid()}});
}

}  // namespace
}  // namespace ruvelo::setup
