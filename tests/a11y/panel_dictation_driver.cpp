// Speaks for the input method to a voice companion (RuveloVoice) on this display, so that a test
// can look at the companion's windows through the accessibility bus while it dictates. Commands
// come one a line on standard input (start, finish, cancel, layout, quit); what the companion
// reports goes to standard output, one line each: "hello", "phase N NAME" (N the last command it
// carried out) and "final TEXT". Exits 0 after quit with the companion ended, 1 when the companion
// could not be started or ended on its own.
// Usage: panel_dictation_driver COMPANION_PROGRAM

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <variant>

#include "link_frames.h"
#include "link_messages.h"

namespace {

using namespace ruvelo;

const char* phaseName(link::VoicePhase phase) {
  switch (phase) {
    case link::VoicePhase::idle:
      return "idle";
    case link::VoicePhase::listening:
      return "listening";
    case link::VoicePhase::writing:
      return "writing";
    case link::VoicePhase::message:
      return "message";
  }
  return "unknown";
}

void report(const link::CompanionMessage& message) {
  if (std::holds_alternative<link::Hello>(message)) {
    std::cout << "hello" << std::endl;
  } else if (const auto* phase = std::get_if<link::PhaseReport>(&message)) {
    std::cout << "phase " << phase->acknowledged << ' ' << phaseName(phase->phase) << std::endl;
  } else if (const auto* final = std::get_if<link::FinalText>(&message)) {
    std::cout << "final " << final->text << std::endl;
  }
}

bool send(int link, const link::EngineMessage& message) {
  const std::vector<std::uint8_t> frame = link::frameOf(message);
  return write(link, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
}

// Carries out one command line; false for quit or a command the link did not take.
bool command(int link, const std::string& line, std::uint32_t& number) {
  if (line == "start") return send(link, link::StartVoice{++number});
  if (line == "finish") return send(link, link::FinishVoice{++number});
  if (line == "cancel") return send(link, link::CancelVoice{++number});
  if (line == "layout") return send(link, link::ShowLayout{});
  if (line != "quit") std::cerr << "unknown command: " << line << '\n';
  return line != "quit" && !line.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: panel_dictation_driver COMPANION_PROGRAM\n";
    return 2;
  }
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 1;
  const pid_t companion = fork();
  if (companion == 0) {
    dup2(ends[1], 3);  // dup2 clears close-on-exec
    execl(argv[1], argv[1], "--link-fd", "3", nullptr);
    _exit(127);
  }
  close(ends[1]);
  const int link = ends[0];

  link::CompanionFrameReader reader;
  std::uint32_t number = 0;
  std::string pending;
  int status = 1;
  for (bool running = true; running;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {link, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) break;
    if (fds[1].revents != 0) {
      std::uint8_t buffer[4096];
      const ssize_t n = read(link, buffer, sizeof buffer);
      if (n <= 0) {
        std::cerr << "the companion ended\n";
        break;
      }
      reader.append(std::span(buffer, static_cast<std::size_t>(n)));
      while (auto message = reader.next()) report(*message);
    }
    if (fds[0].revents != 0) {
      char buffer[256];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) pending += "\nquit\n";
      else pending.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; running && (end = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line.empty()) continue;
        running = command(link, line, number);
        if (!running) status = line == "quit" ? 0 : 1;
      }
    }
  }
  close(link);  // the companion ends with its link
  int companionStatus = 0;
  if (waitpid(companion, &companionStatus, 0) != companion) status = 1;
  return status;
}
