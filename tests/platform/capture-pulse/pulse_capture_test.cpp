// PulseAudio capture against a private PulseAudio daemon: synthesised Burmese speech is played
// into a null sink and recorded from its monitor (the daemon's default source) through the
// backend. The daemon runs in a temporary runtime folder with a fresh home and is stopped by its
// process id (continued first if a test froze it). Skipped when pulseaudio, paplay, pactl or
// espeak-ng is not installed.

#include "pulse_capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pulse/def.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numeric>
#include <optional>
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

// Starts argv with `env` added to this process's environment, its standard output sent to
// /dev/null; returns the pid, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<std::string> environment = env;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  std::vector<char*> args;
  std::vector<char*> envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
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
      kill(pid_, SIGCONT);  // a stopped daemon would not act on SIGTERM
      kill(pid_, SIGTERM);
      waitFor(pid_);
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  bool running() const { return pid_ > 0 && fs::exists(socket_); }
  // Stops the daemon as SIGSTOP does (it keeps its socket but answers nothing) and lets it go on.
  void freeze() const { kill(pid_, SIGSTOP); }
  void thaw() const { kill(pid_, SIGCONT); }
  // Kills the daemon at once, as a crash would.
  void crash() {
    kill(pid_, SIGKILL);
    waitFor(pid_);
    pid_ = -1;
  }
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
    for (const char* program : {"pulseaudio", "paplay", "pactl", "espeak-ng"}) {
      if (!installed(program)) GTEST_SKIP() << program << " is not installed";
    }
    daemon_ = std::make_unique<PulseDaemon>();
    ASSERT_TRUE(daemon_->running()) << "the test daemon did not start";
    // Its socket file appears before it listens: wait until it answers.
    ASSERT_EQ(daemon_->runClient({"pactl", "--server=" + daemon_->server(), "info"}), 0);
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

// What a recorder is told when its capture fails: the reason thrown by start, or the one reported
// later on the capture thread.
class FailureWatch {
 public:
  explicit FailureWatch(MacRecorder& recorder) {
    recorder.onFailure = [this](std::uint64_t, const CaptureFailure& failure) {
      std::lock_guard lock(mutex_);
      failures_.push_back(failure);
      told_.notify_all();
    };
  }
  // Waits (at most `patience`) for the first failure.
  std::optional<CaptureFailure> first(std::chrono::seconds patience) {
    std::unique_lock lock(mutex_);
    told_.wait_for(lock, patience, [this] { return !failures_.empty(); });
    if (failures_.empty()) return std::nullopt;
    return failures_.front();
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return failures_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable told_;
  std::vector<CaptureFailure> failures_;
};

TEST_F(PulseCaptureTest, EachFailureSaysWhy) {
  struct Case {
    const char* name;
    PulseCaptureBackend::Options options;
    CaptureProblem problem;
  };
  const Case cases[] = {
      {"no such source",
       {.server = daemon_->server(), .source = "ruvelo_no_such_source"},
       CaptureProblem::noInputDevice},
      {"no server there",
       {.server = "unix:" + (daemon_->root() / "none").string()},
       CaptureProblem::noSoundServer},
  };
  for (const auto& c : cases) {
    PulseCaptureBackend backend(c.options);
    MacRecorder recorder(backend);
    FailureWatch watch(recorder);
    CaptureProblem problem = CaptureProblem::other;
    try {
      recorder.start();
      std::optional<CaptureFailure> failure = watch.first(10s);
      ASSERT_TRUE(failure) << c.name << ": no failure was told";
      EXPECT_FALSE(failure->whileRecording) << c.name;
      problem = failure->problem;
    } catch (const CaptureStartError& error) {
      problem = error.problem();
      EXPECT_FALSE(recorder.isRecording()) << c.name;
    }
    EXPECT_EQ(problem, c.problem) << c.name;
    recorder.stop();
  }
}

TEST_F(PulseCaptureTest, AStoppedServerDoesNotHoldUpStartAndFailsAfterTheDeadline) {
  daemon_->freeze();  // a client now connects and waits for an answer
  PulseCaptureBackend backend({.server = daemon_->server()});
  MacRecorder recorder(backend);
  FailureWatch watch(recorder);
  recorder.start();  // before the change this waited ~30 s on the server, then threw
  EXPECT_TRUE(recorder.isRecording());
  EXPECT_EQ(watch.count(), 0u) << "start returned before the server's answer was due";
  std::optional<CaptureFailure> failure = watch.first(20s);
  ASSERT_TRUE(failure);
  EXPECT_FALSE(failure->whileRecording);
  EXPECT_EQ(failure->problem, CaptureProblem::serverNotAnswering);
  recorder.stop();  // does not wait on the stopped server either
  EXPECT_EQ(watch.count(), 1u) << "told once";
  daemon_->thaw();
}

TEST_F(PulseCaptureTest, AServerThatDiesWhileRecordingIsToldAndTheRecordingKept) {
  PulseCaptureBackend backend({.server = daemon_->server(), .framesPerBuffer = 800});
  MacRecorder recorder(backend);
  FailureWatch watch(recorder);
  std::atomic<int> buffers{0};
  recorder.onLevel = [&](float) { ++buffers; };
  recorder.start();
  for (int i = 0; i < 1000 && buffers < 3; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(buffers.load(), 3) << "the monitor source delivers (silent) audio";
  daemon_->crash();
  std::optional<CaptureFailure> failure = watch.first(10s);
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->whileRecording);
  EXPECT_EQ(failure->problem, CaptureProblem::serverLost);
  EXPECT_FALSE(recorder.snapshot().empty());
  recorder.stop();
}

TEST(PulseFailure, EachErrorNamesItsKindAndKeepsTheServersWords) {
  using P = CaptureProblem;
  struct Case {
    int error;
    bool whileRecording;
    CaptureProblem problem;
  };
  const Case cases[] = {
      {PA_ERR_CONNECTIONREFUSED, false, P::noSoundServer},
      {PA_ERR_INVALIDSERVER, false, P::noSoundServer},
      {PA_ERR_CONNECTIONTERMINATED, false, P::noSoundServer},
      {PA_ERR_CONNECTIONTERMINATED, true, P::serverLost},
      {PA_ERR_KILLED, true, P::serverLost},
      {PA_ERR_TIMEOUT, false, P::serverNotAnswering},
      {PA_ERR_NOENTITY, false, P::noInputDevice},
      {PA_ERR_BUSY, false, P::deviceBusy},
      {PA_ERR_ACCESS, false, P::other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pulseProblem(c.error, c.whileRecording), c.problem) << c.error;
  }
  EXPECT_EQ(pulseDetail(PA_ERR_ACCESS), "The sound server reported: Access denied.");
}

}  // namespace
}  // namespace ruvelo
