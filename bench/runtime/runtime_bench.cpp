// Benchmarks of the recogniser on the libtorch runtime module with the tone test model.
//
//   FirstLoad       the first recogniser of the process: loading the runtime module (libtorch and
//                   its libraries) plus the model file and its window functions
//   Load            every later recogniser: the model file and its window functions
//   LoadAndFirstTranscribe  a new recogniser and its first transcription of a 40 s recording
//   Transcribe/S    one recording of S seconds, greedy and with beam search; the counter "rtf" is
//                   processing time / audio duration (below 1 is faster than real time)
// Every benchmark reports "peak_rss_MB", the process's peak resident memory so far.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bundle.h"
#include "myanmar_asr.h"
#include "runtime_loader.h"
#include "tone_audio.h"

namespace ruvelo {
namespace {

// The tone test bundle, or the resources folder named by RUVELO_BENCH_RESOURCES (to measure another
// model; its recordings are still tone sequences).
std::filesystem::path benchResources() {
  const char* chosen = std::getenv("RUVELO_BENCH_RESOURCES");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  return std::filesystem::path(RUVELO_ACOUSTIC_FIXTURES) / "tone";
}
const std::filesystem::path kToneBundle = benchResources();

double peakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in kilobytes
}

void reportMemory(benchmark::State& state) {
  state.counters["peak_rss_MB"] = benchmark::Counter(peakResidentMegabytes());
}

void FirstLoad(benchmark::State& state) {
  for (auto _ : state) {
    MyanmarAsr asr(FolderBundle(kToneBundle), true, true, createTorchRuntime);
    benchmark::DoNotOptimize(&asr);
  }
  reportMemory(state);
}
BENCHMARK(FirstLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void Load(benchmark::State& state) {
  for (auto _ : state) {
    MyanmarAsr asr(FolderBundle(kToneBundle), true, true, createTorchRuntime);
    benchmark::DoNotOptimize(&asr);
  }
  reportMemory(state);
}
BENCHMARK(Load)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new recogniser's first transcription: every window function runs for the first time, which is
// where an optimising executor would profile and recompile.
void LoadAndFirstTranscribe(benchmark::State& state) {
  std::vector<float> audio = tone::toneSequence(tone::randomClasses(40.0, 5));  // w15 + w8/w5/w3
  for (auto _ : state) {
    MyanmarAsr asr(FolderBundle(kToneBundle), true, true, createTorchRuntime);
    std::string text = asr.transcribe(audio);
    benchmark::DoNotOptimize(text);
  }
  reportMemory(state);
}
BENCHMARK(LoadAndFirstTranscribe)->Unit(benchmark::kMillisecond)->UseRealTime();

void Transcribe(benchmark::State& state, bool words) {
  const double seconds = static_cast<double>(state.range(0));
  MyanmarAsr asr(FolderBundle(kToneBundle), true, words, createTorchRuntime);
  std::vector<float> audio = tone::toneSequence(tone::randomClasses(seconds, 11));
  asr.transcribe(audio);  // the first call of each window function is not part of the figure
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::string text = asr.transcribe(audio);
    benchmark::DoNotOptimize(text);
  }
  // Wall-clock time: the runtime's own threads are part of the cost.
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double audioSeconds = static_cast<double>(audio.size()) / tone::kRate;
  state.counters["rtf"] = benchmark::Counter(
      elapsed.count() / (static_cast<double>(state.iterations()) * audioSeconds));
  reportMemory(state);
}
BENCHMARK_CAPTURE(Transcribe, greedy, false)
    ->Arg(3)
    ->Arg(15)
    ->Arg(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Transcribe, beam, true)
    ->Arg(3)
    ->Arg(15)
    ->Arg(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace ruvelo

BENCHMARK_MAIN();
