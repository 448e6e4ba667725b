// PulseAudio capture against a private PulseAudio daemon: synthesised Burmese speech is played
// into a null sink and recorded from its monitor (the daemon's default source) through the
// backend. The daemon runs in a temporary runtime folder with a fresh home and is stopped by its
// process id. Skipped when pulseaudio, paplay or espeak-ng is not installed.

#include "pulse_capture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "audio_file.h"
#include "mac_recorder.h"

extern char** environ;

namespace ruvelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool installed(const std::string& program) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    if (access((std::string(dir) + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Starts argv with `env` added to this process's environment; returns the pid, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<std::string> environment = env;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  std::vector<char*> args;
  std::vector<char*> envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PulseDaemon {
 public:
  PulseDaemon() {
    char pattern[] = "/tmp/ruvelo-pulse-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "run");
    socket_ = root_ / "run" / "native";
    std::ofstream script(root_ / "daemon.pa");
    script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_.string()
           << "\n"
           // Without norewinds the sink rewinds over the start of a new stream and it is lost.
           << "load-module module-null-sink sink_name=ruvelo_test norewinds=1\n"
           << "set-default-sink ruvelo_test\n"
           << "set-default-source ruvelo_test.monitor\n";
    script.close();
    env_ = {"HOME=" + (root_ / "home").string(), "XDG_RUNTIME_DIR=" + (root_ / "run").string(),
            "PULSE_RUNTIME_PATH=" + (root_ / "run").string(),
            "XDG_CONFIG_HOME=" + (root_ / "home" / ".config").string()};
    pid_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                  "--disable-shm=yes", "--log-target=file:" + (root_ / "daemon.log").string(), "-F",
                  (root_ / "daemon.pa").string()},
                 env_);
    for (int i = 0; i < 500 && pid_ > 0 && !fs::exists(socket_); ++i) {
      std::this_thread::sleep_for(10ms);
    }
  }
  ~PulseDaemon() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitFor(pid_);
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  bool running() const { return pid_ > 0 && fs::exists(socket_); }
  std::string server() const { return "unix:" + socket_.string(); }
  const fs::path& root() const { return root_; }
  // Runs a client program against this daemon and waits for it.
  int runClient(std::vector<std::string> argv) const {
    pid_t pid = spawn(argv, env_);
    return pid > 0 ? waitFor(pid) : -1;
  }

 private:
  fs::path root_;
  fs::path socket_;
  std::vector<std::string> env_;
  pid_t pid_ = -1;
};

class PulseCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"pulseaudio", "paplay", "espeak-ng"}) {
      if (!installed(program)) GTEST_SKIP() << program << " is not installed";
    }
    daemon_ = std::make_unique<PulseDaemon>();
    ASSERT_TRUE(daemon_->running()) << "the test daemon did not start";
  }
  std::unique_ptr<PulseDaemon> daemon_;
};

// The highest normalised correlation between `reference` and a stretch of `recording`, searched
// around where the recording first becomes loud.
double bestCorrelation(const std::vector<float>& reference, const std::vector<float>& recording) {
  auto onset = [](const std::vector<float>& x) {
    auto it = std::find_if(x.begin(), x.end(), [](float s) { return std::abs(s) > 0.02f; });
    return static_cast<long>(it - x.begin());
  };
  long guess = onset(recording) - onset(reference);
  double refEnergy = std::inner_product(reference.begin(), reference.end(), reference.begin(), 0.0);
  double best = 0.0;
  for (long lag = std::max(0L, guess - 1600); lag <= guess + 1600; ++lag) {
    if (lag + static_cast<long>(reference.size()) > static_cast<long>(recording.size())) break;
    double dot = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
      double r = recording[static_cast<std::size_t>(lag) + i];
      dot += r * reference[i];
      energy += r * r;
    }
    if (energy > 0) best = std::max(best, dot / std::sqrt(energy * refEnergy));
  }
  return best;
}

TEST_F(PulseCaptureTest, RecordsWhatIsPlayedIntoTheDefaultSource) {
  fs::path speech = daemon_->root() / "speech.wav";
  ASSERT_EQ(daemon_->runClient({"espeak-ng", "-v", "my", "-w", speech.string(),
                                "မင်္ဂလာပါ။ ကျွန်တော် မြန်မာစကား ပြောနေပါတယ်။"}),
            0);
  std::vector<float> reference = audio::readAudioFile(speech);
  ASSERT_GT(reference.size(), 16000u);

  PulseCaptureBackend backend({.server = daemon_->server()});
  MacRecorder recorder(backend);
  std::atomic<int> buffers{0};
  recorder.onLevel = [&](float) { ++buffers; };
  auto begin = std::chrono::steady_clock::now();
  recorder.start();
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(daemon_->runClient({"paplay", "--server=" + daemon_->server(), speech.string()}), 0);
  std::this_thread::sleep_for(300ms);
  recorder.stop();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::vector<float> recording = recorder.snapshot();

  // The monitor runs on the sink's clock: the recording lasts about as long as the capture ran.
  double recorded = static_cast<double>(recording.size()) / 16000.0;
  EXPECT_GT(recorded, static_cast<double>(reference.size()) / 16000.0);
  EXPECT_NEAR(recorded, seconds, 0.25 * seconds + 0.3);
  EXPECT_GT(buffers.load(), 2);
  // All of the speech, its start included, is in the recording.
  EXPECT_GT(bestCorrelation(reference, recording), 0.9);
}

TEST_F(PulseCaptureTest, AMissingSourceOrServerCannotStart) {
  struct Case {
    const char* name;
    PulseCaptureBackend::Options options;
  };
  const Case cases[] = {
      {"no such source", {.server = daemon_->server(), .source = "ruvelo_no_such_source"}},
      {"no server there", {.server = "unix:" + (daemon_->root() / "none").string()}},
  };
  for (const auto& c : cases) {
    PulseCaptureBackend backend(c.options);
    MacRecorder recorder(backend);
    try {
      recorder.start();
      ADD_FAILURE() << c.name << ": started";
    } catch (const CaptureStartError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("the microphone could not start: ", 0), 0u)
          << c.name << ": " << error.what();
    }
    EXPECT_FALSE(recorder.isRecording()) << c.name;
  }
}

}  // namespace
}  // namespace ruvelo
