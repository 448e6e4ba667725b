// The voice companion as the fault tests want it, started by the input method in place of
// RuveloVoice (RUVELO_TEST_COMPANION_PROGRAM). It follows the instructions a test left for the
// next companion in $HOME/companion-under-test, and removes them, so that the companion after it
// is an ordinary one:
//   env NAME=VALUE    the real companion runs with this variable set
//   misbehave MODE    say hello, then answer the first command with
//                       garbage     bytes that are no frame
//                       oversized   the header of a 2 GiB final text
//                       bad-utf8    a final text that is not UTF-8
//                       silence     nothing
//                     and stay until killed
// Otherwise it becomes the real companion (exec, keeping its arguments and socket).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link_frames.h"

namespace {

using namespace ruvelo::link;
using Bytes = std::vector<std::uint8_t>;

constexpr int kLink = 3;

void writeAll(const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(kLink, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::exit(1);
    done += static_cast<std::size_t>(n);
  }
}

void waitForACommand() {
  EngineFrameReader reader;
  std::uint8_t buffer[256];
  while (!reader.next()) {
    const ssize_t n = read(kLink, buffer, sizeof buffer);
    if (n <= 0) std::exit(0);
    reader.append(std::span(buffer, static_cast<std::size_t>(n)));
  }
}

Bytes badFrame(const std::string& mode) {
  if (mode == "garbage") return {0xde, 0xad, 0xbe, 0xef, 0x00, 0x00, 0x99, 0x42, 0x13};
  if (mode == "oversized") return {0x00, 0x00, 0x00, 0x80, 103, 0, 'a', 'b'};
  if (mode == "bad-utf8") return {4, 0, 0, 0, 103, 0, 'a', 0xED, 0xA0, 0x80};
  return {};
}

[[noreturn]] void misbehave(const std::string& mode) {
  writeAll(frameOf(CompanionMessage(Hello{})));
  waitForACommand();
  writeAll(badFrame(mode));
  for (;;) pause();
}

}  // namespace

int main(int /*argc*/, char** argv) {
  const char* home = std::getenv("HOME");
  const std::filesystem::path instructions =
      std::filesystem::path(home != nullptr ? home : "/nonexistent") / "companion-under-test";
  std::string misbehaviour;
  std::ifstream in(instructions);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("env ", 0) == 0) putenv(strdup(line.substr(4).c_str()));
    if (line.rfind("misbehave ", 0) == 0) misbehaviour = line.substr(10);
  }
  in.close();
  std::filesystem::remove(instructions);
  if (!misbehaviour.empty()) misbehave(misbehaviour);
  argv[0] = const_cast<char*>(RUVELO_REAL_COMPANION);
  execv(RUVELO_REAL_COMPANION, argv);
  std::perror("companion_under_test: exec " RUVELO_REAL_COMPANION);
  return 1;
}
