// Figures of beam decoding on long inputs: speed (frames per second) and peak memory for 1,000 to
// 1,000,000 frames at 100 classes and at the bundled vocabulary's 1,116, with and without the
// bundled syllable pairs, on random scores (every class plausible, the hardest case for the
// search) and peaky ones (the blank dominates, a token every fourth frame, as a trained model
// gives). Each figure comes from a process of its own, so that its peak memory is its own.
//
//   long_decode_figures [--resources DIR] [--cli RUVELO_CLI] [--frames N,N,...] [--classes C,...]
//
// With --cli it also times one `ruvelo-cli decode` of 100,000 frames x 100 classes with a
// 20,000-pair model read from files, as a user would run it.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ctc_beam_decoder.h"
#include "ctc_decoder.h"
#include "file_bytes.h"
#include "syllable_lm.h"

namespace ruvelo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The first `classes` entries of the bundled vocabulary (or all of it, padded with absent ones).
Vocabulary vocabulary(const fs::path& resources, int64_t classes) {
  Vocabulary vocab = CtcDecoder::parseVocab(readFileBytes(resources / "vocab.json"));
  vocab.resize(static_cast<size_t>(classes));
  return vocab;
}

// The bundled pair file cut to its first `pairs` pair lines (all of them when negative).
std::string pairLines(const fs::path& resources, int64_t pairs) {
  const std::string all = readFileBytes(resources / "syllable_pairs.tsv");
  if (pairs < 0) return all;
  std::string out;
  std::istringstream lines(all);
  std::string line;
  for (int64_t n = 0; n < pairs && std::getline(lines, line);) {
    if (!line.empty() && line.front() != '#') ++n;
    out += line;
    out += '\n';
  }
  return out;
}

// A pool of score rows the frames are drawn from, so that generating scores costs nothing while
// decoding and a million frames of 1,116 classes need not be held. Peaky pools hold blank rows
// and token rows (a random class lifted).
struct RowPool {
  static constexpr int64_t kRows = 256;
  std::vector<float> rows;
  int64_t classes;
  bool peaky;
  std::mt19937 pick{21};

  RowPool(int64_t classCount, bool peakyRows) : classes(classCount), peaky(peakyRows) {
    std::mt19937 random(3);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::uniform_int_distribution<int64_t> token(1, classes - 1);
    rows.resize(static_cast<size_t>(kRows * classes));
    for (int64_t r = 0; r < kRows; ++r) {
      float* row = rows.data() + r * classes;
      for (int64_t c = 0; c < classes; ++c) row[c] = normal(random) * (peaky ? 2.0f : 1.0f);
      if (peaky) row[(r % 4 == 0) ? token(random) : 0] += 15.0f;
    }
  }

  // The row for frame t.
  const float* row(int64_t t) {
    int64_t r = static_cast<int64_t>(pick() % (kRows / 4)) * 4;
    if (!peaky || t % 4 != 0) r += 1 + static_cast<int64_t>(pick() % 3);
    return rows.data() + r * classes;
  }
};

// Processor time of this thread: the machine may be shared, so decoding speed is measured on
// the processor time it takes (wall time is printed beside it).
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One figure in this process: prints "cpu-seconds wall-seconds most-nodes text-bytes".
int runOne(const fs::path& resources, int64_t frames, int64_t classes, bool withPairs, bool peaky) {
  const CtcBeamDecoder decoder(
      vocabulary(resources, classes),
      withPairs ? std::make_shared<const SyllableLM>(pairLines(resources, -1)) : nullptr, 0.2f);
  RowPool pool(classes, peaky);
  constexpr int64_t kBlock = 64;
  std::vector<float> block(static_cast<size_t>(kBlock * classes));
  CtcBeamDecoder::Stream stream(decoder, classes);
  double wall = 0;
  double cpu = 0;
  int64_t most = 0;
  auto timed = [&](auto work) {
    const auto start = Clock::now();
    const double cpuStart = threadSeconds();
    work();
    cpu += threadSeconds() - cpuStart;
    wall += std::chrono::duration<double>(Clock::now() - start).count();
  };
  for (int64_t t = 0; t < frames; t += kBlock) {
    const int64_t n = std::min(kBlock, frames - t);
    for (int64_t i = 0; i < n; ++i) {
      std::copy_n(pool.row(t + i), classes, block.data() + i * classes);
    }
    timed([&] { stream.feed(block.data(), n); });
    most = std::max(most, stream.nodes());
  }
  size_t textBytes = 0;
  timed([&] { textBytes = stream.text().size(); });
  std::printf("%.6f %.6f %lld %zu\n", cpu, wall, static_cast<long long>(most), textBytes);
  return 0;
}

struct Finished {
  int status = -1;
  double seconds = 0;
  double cpuSeconds = 0;
  double peakMegabytes = 0;
  std::string out;
};

// Runs a program, collecting its standard output, and measures its wall time, processor time
// and peak memory. fork, not posix_spawn: a child that shares this process's memory until it
// starts the program would report this process's peak as part of its own.
Finished run(const std::vector<std::string>& args) {
  Finished result;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return result;
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    return result;
  }
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    result.out.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return result;
}

std::vector<int64_t> numbers(const std::string& list) {
  std::vector<int64_t> out;
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ',');) out.push_back(std::stoll(item));
  return out;
}

// One `ruvelo-cli decode` of 100,000 frames x 100 classes with a 20,000-pair model.
void runCli(const std::string& cli, const fs::path& resources) {
  constexpr int64_t kFrames = 100'000;
  constexpr int64_t kClasses = 100;
  const fs::path dir = fs::temp_directory_path() / ("long-decode-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    std::ofstream(dir / "pairs.tsv", std::ios::binary) << pairLines(resources, 20'000);
    nlohmann::json vocab = nlohmann::json::array();
    for (const auto& entry : vocabulary(resources, kClasses)) {
      vocab.push_back(entry ? nlohmann::json(*entry) : nlohmann::json(nullptr));
    }
    std::ofstream(dir / "vocab.json", std::ios::binary) << vocab.dump();
    std::mt19937 random(3);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> scores(static_cast<size_t>(kFrames * kClasses));
    for (float& x : scores) x = normal(random);
    std::ofstream(dir / "scores.f32", std::ios::binary)
        .write(reinterpret_cast<const char*>(scores.data()),
               static_cast<std::streamsize>(scores.size() * sizeof(float)));
  }
  const Finished r = run({cli, "decode", "--vocab", (dir / "vocab.json").string(), "--pairs",
                          (dir / "pairs.tsv").string(), "--frames", std::to_string(kFrames),
                          "--classes", std::to_string(kClasses), (dir / "scores.f32").string()});
  std::printf(
      "\nruvelo-cli decode, 100,000 frames x 100 classes (random scores, 40 MB file), 20,000 "
      "pairs, whole process: exit %d, %.2f s processor time (%.0f frames/s), %.2f s wall "
      "(%.0f frames/s), peak %.1f MB\n",
      r.status, r.cpuSeconds, static_cast<double>(kFrames) / r.cpuSeconds, r.seconds,
      static_cast<double>(kFrames) / r.seconds, r.peakMegabytes);
  fs::remove_all(dir);
}

int runTable(const std::string& self, const fs::path& resources, const std::vector<int64_t>& frames,
             const std::vector<int64_t>& classes) {
  std::printf("%9s %7s %6s %6s %10s %9s %9s %8s %10s\n", "frames", "classes", "pairs", "scores",
              "frames/s", "cpu s", "wall s", "peak MB", "most nodes");
  for (int64_t c : classes) {
    for (int withPairs = 0; withPairs < 2; ++withPairs) {
      for (int peaky = 0; peaky < 2; ++peaky) {
        for (int64_t f : frames) {
          const Finished r =
              run({self, "--one", std::to_string(f), std::to_string(c), std::to_string(withPairs),
                   std::to_string(peaky), "--resources", resources.string()});
          double cpu = 0;
          double wall = 0;
          long long most = 0;
          if (r.status != 0 ||
              std::sscanf(r.out.c_str(), "%lf %lf %lld", &cpu, &wall, &most) != 3) {
            std::printf("%9lld %7lld: failed (exit %d)\n", static_cast<long long>(f),
                        static_cast<long long>(c), r.status);
            continue;
          }
          std::printf("%9lld %7lld %6s %6s %10.0f %9.3f %9.3f %8.1f %10lld\n",
                      static_cast<long long>(f), static_cast<long long>(c),
                      withPairs ? "yes" : "no", peaky ? "peaky" : "random",
                      static_cast<double>(f) / cpu, cpu, wall, r.peakMegabytes, most);
          std::fflush(stdout);
        }
      }
    }
  }
  return 0;
}

}  // namespace
}  // namespace ruvelo

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path resources = RUVELO_RESOURCES_DIR;
  std::string cli;
  std::vector<int64_t> frames = {1'000, 10'000, 100'000, 1'000'000};
  std::vector<int64_t> classes = {100, 1'116};
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      const bool hasValue = i + 1 < argc;
      if (arg == "--one" && i + 4 < argc) {
        for (int j = i + 5; j + 1 < argc; j += 2) {
          if (std::string(argv[j]) == "--resources") resources = argv[j + 1];
        }
        return ruvelo::runOne(resources, std::stoll(argv[i + 1]), std::stoll(argv[i + 2]),
                              std::string(argv[i + 3]) == "1", std::string(argv[i + 4]) == "1");
      } else if (arg == "--resources" && hasValue) {
        resources = argv[++i];
      } else if (arg == "--cli" && hasValue) {
        cli = argv[++i];
      } else if (arg == "--frames" && hasValue) {
        frames = ruvelo::numbers(argv[++i]);
      } else if (arg == "--classes" && hasValue) {
        classes = ruvelo::numbers(argv[++i]);
      } else {
        std::fprintf(stderr,
                     "usage: long_decode_figures [--resources DIR] [--cli RUVELO_CLI] "
                     "[--frames N,...] [--classes C,...]\n");
        return 2;
      }
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    ruvelo::runTable(self, resources, frames, classes);
    if (!cli.empty()) ruvelo::runCli(cli, resources);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "long_decode_figures: %s\n", error.what());
    return 1;
  }
  return 0;
}
