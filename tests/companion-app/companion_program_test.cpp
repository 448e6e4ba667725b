// RuveloVoice with the test as its input method: it says hello, refuses the network and other
// programs once it runs (the kernel's seccomp filter, checked by the sandbox probe and in
// /proc), dictates the tone sample afterwards, and ends when its link ends or breaks the rules.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "link_frames.h"
#include "no_network_sandbox.h"
#include "run_program.h"
#include "sandbox_probe.h"

namespace ruvelo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A companion started as the input method starts it, with the test at the other end.
class CompanionProcess {
 public:
  explicit CompanionProcess(std::vector<std::string> environment) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(ends[1], 3);  // dup2 clears close-on-exec
      for (std::string& variable : environment) putenv(variable.data());
      unsetenv("DISPLAY");  // no windows: the panel is auxiliary text
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("QT_QPA_PLATFORM");
      execl(RUVELO_COMPANION_PROGRAM, RUVELO_COMPANION_PROGRAM, "--link-fd", "3", nullptr);
      _exit(127);
    }
    close(ends[1]);
    link_ = ends[0];
  }

  ~CompanionProcess() {
    if (link_ >= 0) close(link_);
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }

  void send(const link::EngineMessage& message) {
    const std::vector<std::uint8_t> frame = link::frameOf(message);
    ASSERT_EQ(write(link_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }
  void sendBytes(const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(write(link_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The next message, or nothing after `timeout` (or at the end of the link).
  std::optional<link::CompanionMessage> next(std::chrono::milliseconds timeout = 30s) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
      if (auto message = reader_.next()) return message;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd readable{link_, POLLIN, 0};
      if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
        return std::nullopt;
      }
      std::uint8_t buffer[4096];
      const ssize_t n = read(link_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      reader_.append(std::span(buffer, static_cast<std::size_t>(n)));
    }
  }

  // The next message of type M, skipping others (phase reports, auxiliary texts).
  template <class M>
  std::optional<M> nextOf(std::chrono::milliseconds timeout = 30s) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      const auto message =
          next(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
      if (!message) return std::nullopt;
      if (const M* wanted = std::get_if<M>(&*message)) return *wanted;
    }
    return std::nullopt;
  }

  void closeLink() {
    close(link_);
    link_ = -1;
  }

  // The exit status once it has ended; nothing when it is still running after `timeout`.
  std::optional<int> exitStatus(std::chrono::milliseconds timeout = 30s) {
    const auto deadline = Clock::now() + timeout;
    while (!status_ && Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      } else {
        usleep(20000);
      }
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int link_ = -1;
  link::CompanionFrameReader reader_;
  std::optional<int> status_;
};

std::vector<std::string> toneEnvironment() {
  const std::string fixtures = RUVELO_TONE_FIXTURES;
  return {"RUVELO_TEST_CAPTURE_FILE=" + fixtures + "/tone-sample.wav",
          "RUVELO_TEST_CAPTURE_SPEED=8", "RUVELO_TEST_RESOURCES=" + fixtures + "/tone",
          "RUVELO_TEST_SANDBOX_PROBE=1"};
}

std::string statusField(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0)
      return line.substr(line.find_first_not_of(" \t", name.size() + 1));
  }
  return {};
}

// A TCP port on 127.0.0.1 that accepts connections.
class LoopbackListener {
 public:
  LoopbackListener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(socket_, 4);
    socklen_t length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackListener() { close(socket_); }
  std::uint16_t port() const { return port_; }
  // How many connections are waiting to be accepted (each taken).
  int accepted() {
    int count = 0;
    for (int client; (client = accept(socket_, nullptr, nullptr)) >= 0; ++count) close(client);
    return count;
  }

 private:
  int socket_ = -1;
  std::uint16_t port_ = 0;
};

// Whether this machine lets a process install the sandbox (a container may forbid seccomp
// filters, a kernel may lack them): tried in a child process of its own.
bool sandboxPossibleHere() {
  const pid_t child = fork();
  if (child == 0) {
    _exit(sandbox::installNoNetworkSandbox().result == sandbox::SandboxResult::installed ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(Companion, RefusesTheNetworkAndOtherProgramsAndStillDictates) {
  if (!sandboxPossibleHere()) GTEST_SKIP() << "this machine does not allow seccomp filters";
  LoopbackListener listener;
  // Without the sandbox the probe gets through: it can tell.
  const sandbox::ProbeResult open = sandbox::probeSandbox(listener.port());
  ASSERT_FALSE(open.networkRefused);
  ASSERT_FALSE(open.programRefused);
  ASSERT_EQ(listener.accepted(), 1);

  CompanionProcess companion(toneEnvironment());
  ASSERT_EQ(companion.next(), link::CompanionMessage(link::Hello{}));
  EXPECT_EQ(statusField(companion.pid(), "NoNewPrivs"), "1");
  EXPECT_EQ(statusField(companion.pid(), "Seccomp"), "2") << "a seccomp filter is installed";

  companion.send(link::ProbeSandbox{listener.port()});
  EXPECT_EQ(companion.nextOf<link::SandboxReport>(), (link::SandboxReport{true, true}));
  EXPECT_EQ(listener.accepted(), 0) << "nothing reached the port";

  // Voice typing still works: the tone sample is recognised.
  companion.send(link::StartVoice{1});
  EXPECT_EQ(companion.nextOf<link::PhaseReport>(),
            (link::PhaseReport{1, link::VoicePhase::listening}));
  usleep(1500 * 1000);
  companion.send(link::FinishVoice{2});
  const std::optional<link::FinalText> text = companion.nextOf<link::FinalText>();
  ASSERT_TRUE(text);
  std::ifstream expected(std::string(RUVELO_TONE_FIXTURES) + "/tone-sample.txt");
  std::string line;
  std::getline(expected, line);
  EXPECT_EQ(text->text, line);

  companion.closeLink();
  EXPECT_EQ(companion.exitStatus(), 0) << "the end of the link ends the companion";
}

TEST(Companion, EndsWhenTheInputMethodBreaksTheLinksRules) {
  CompanionProcess companion(toneEnvironment());
  ASSERT_TRUE(companion.next());
  companion.sendBytes({0xff, 0xff, 0xff, 0x7f, 1, 0});  // a command two gigabytes long
  EXPECT_EQ(companion.exitStatus(), 1);
}

TEST(Companion, IsNotStartedByHand) {
  const testing::ProgramResult byHand = testing::runProgram({RUVELO_COMPANION_PROGRAM});
  EXPECT_EQ(byHand.status, 2);
  EXPECT_NE(byHand.err.find("not started by hand"), std::string::npos) << byHand.err;
}

}  // namespace
}  // namespace ruvelo
