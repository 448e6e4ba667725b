// The voice link's cost, to set against the 1 ms a preview may take longer now that the session
// runs in another process. RoundTrip: the input method sends a command frame to a companion process
// over a socket pair; the companion reads and checks it and answers with the auxiliary text of a
// live preview (a title, a subtitle and an 80-character Burmese preview), which the input method
// reads and checks: two hops, each through the kernel and a frame reader. A preview needs one.
// FramesOnly: the same writing and checking without the sockets and the other process.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "link_frames.h"

namespace {

using namespace ruvelo::link;

std::string previewText() {
  std::string text = "နားထောင်နေသည် · Listening — Speak Burmese. Return or Done to type it, Esc to cancel.\n…";
  for (int i = 0; i < 20; ++i) text += "မြန်မာ";  // 80 characters
  return text;
}

void writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::exit(1);
    done += static_cast<std::size_t>(n);
  }
}

template <class Reader>
auto readOne(int fd, Reader& reader) {
  std::uint8_t buffer[4096];
  while (true) {
    if (auto message = reader.next()) return *message;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) std::exit(0);
    reader.append(std::span(buffer, static_cast<std::size_t>(n)));
  }
}

// The companion's side: answers every command with the preview.
[[noreturn]] void answerCommands(int fd) {
  const std::vector<std::uint8_t> answer = frameOf(CompanionMessage(ShowAuxiliaryText{previewText()}));
  EngineFrameReader reader;
  while (true) {
    readOne(fd, reader);
    writeAll(fd, answer);
  }
}

void RoundTrip(benchmark::State& state) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  const pid_t companion = fork();
  if (companion == 0) {
    close(ends[0]);
    answerCommands(ends[1]);
  }
  close(ends[1]);
  CompanionFrameReader reader;
  std::uint32_t command = 0;
  for (auto _ : state) {
    writeAll(ends[0], frameOf(EngineMessage(FinishVoice{++command})));
    benchmark::DoNotOptimize(readOne(ends[0], reader));
  }
  close(ends[0]);
  waitpid(companion, nullptr, 0);
}
BENCHMARK(RoundTrip)->UseRealTime();

void FramesOnly(benchmark::State& state) {
  const std::vector<std::uint8_t> answer = frameOf(CompanionMessage(ShowAuxiliaryText{previewText()}));
  std::uint32_t command = 0;
  for (auto _ : state) {
    EngineFrameReader engineSide;
    engineSide.append(frameOf(EngineMessage(FinishVoice{++command})));
    benchmark::DoNotOptimize(engineSide.next());
    CompanionFrameReader companionSide;
    companionSide.append(answer);
    benchmark::DoNotOptimize(companionSide.next());
  }
}
BENCHMARK(FramesOnly);

}  // namespace

BENCHMARK_MAIN();
