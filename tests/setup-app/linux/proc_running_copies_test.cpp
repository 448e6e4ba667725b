#include "proc_running_copies.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace ruvelo::setup {
namespace {

namespace fs = std::filesystem;

// A process started from a copy of sleep inside a bundle with the given identifier.
class BundledProcess {
 public:
  BundledProcess(const fs::path& bundle, const std::string& identifier) {
    fs::create_directories(bundle / "Contents" / "MacOS");
    std::ofstream(bundle / "Contents" / "Info.plist")
        << "<plist><dict><key>CFBundleIdentifier</key><string>" << identifier
        << "</string></dict></plist>";
    const fs::path program = bundle / "Contents" / "MacOS" / "RuveloInput";
    fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(program.c_str(), "RuveloInput", "30", static_cast<char*>(nullptr));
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
  ProcRunningCopies copies;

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

}  // namespace
}  // namespace ruvelo::setup
