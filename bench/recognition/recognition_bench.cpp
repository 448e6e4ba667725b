// Throughput of the recognition core: beam decoding, the syllable language model and audio
// conditioning, on synthetic but realistically sized inputs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ctc_beam_decoder.h"
#include "ctc_decoder.h"
#include "myanmar_asr.h"
#include "syllable_lm.h"

namespace ruvelo {
namespace {

constexpr int64_t kFramesPerPiece = 377;  // a 15-second piece

// Burmese-looking syllables: every consonant with a set of vowel and final endings.
const std::vector<std::string>& syllables() {
  static const std::vector<std::string> all = [] {
    const char* endings[] = {"",       "ာ",   "ိ",   "ီ",   "ု",   "ူ",     "ေ",    "ဲ",
                             "ံ",      "ို",  "ော",  "ော်", "န်",  "င်",    "မ်",   "တ်",
                             "က်",     "ပ်",  "ည်",  "ာင်", "ိုင်", "ောင်",  "ုံ",   "ိမ်",
                             "ျ",      "ြ",   "ွ",   "ျာ",  "ြာ",  "ွာ",    "ျော", "ြော",
                             "န့်",    "င့်", "ာ့",  "ေ့",  "ို့", "ောင့်", "ါ",    "း"};
    std::vector<std::string> out;
    for (char32_t c = 0x1000; c <= 0x1020; ++c) {
      std::string consonant = {static_cast<char>(0xE1),
                               static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (c & 0x3F))};
      for (const char* ending : endings) {
        std::string syllable = consonant;
        syllable.append(ending);
        out.push_back(std::move(syllable));
      }
    }
    return out;
  }();
  return all;
}

// A vocabulary of `classes` entries: blank, some control and boundary tokens, then tokens of one
// or two syllables, some with a word-boundary mark.
Vocabulary vocabulary(int64_t classes) {
  std::mt19937 random(11);
  const auto& syl = syllables();
  std::uniform_int_distribution<size_t> pick(0, syl.size() - 1);
  Vocabulary vocab = {std::nullopt, "<unk>", "\u2581"};
  while (static_cast<int64_t>(vocab.size()) < classes) {
    std::string token = (random() % 3 == 0) ? "\u2581" : "";
    token += syl[pick(random)];
    if (random() % 2 == 0) token += syl[pick(random)];
    vocab.push_back(token);
  }
  vocab.resize(static_cast<size_t>(classes));
  return vocab;
}

std::string pairFile(int64_t lines) {
  std::mt19937 random(5);
  const auto& syl = syllables();
  std::uniform_int_distribution<size_t> pick(0, syl.size() - 1);
  std::uniform_int_distribution<int> count(1, 500);
  std::string file = "# synthetic syllable pairs\n";
  file.reserve(static_cast<size_t>(lines) * 32);
  for (int64_t i = 0; i < lines; ++i) {
    file += syl[pick(random)];
    file += '\t';
    file += syl[pick(random)];
    file += '\t';
    file += std::to_string(count(random));
    file += '\n';
  }
  return file;
}

const std::shared_ptr<const SyllableLM>& bigModel() {
  static const auto model = std::make_shared<const SyllableLM>(pairFile(200'000));
  return model;
}

// Random scores (every class plausible) or peaky ones (the blank dominates most frames, a token
// now and then, as a trained CTC model gives).
std::vector<float> frameScores(int64_t frames, int64_t classes, bool peaky) {
  std::mt19937 random(3);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::uniform_int_distribution<int64_t> token(1, classes - 1);
  std::vector<float> scores(static_cast<size_t>(frames * classes));
  for (int64_t t = 0; t < frames; ++t) {
    float* row = scores.data() + t * classes;
    for (int64_t c = 0; c < classes; ++c) row[c] = normal(random) * (peaky ? 2.0f : 1.0f);
    if (peaky) row[(t % 4 == 0) ? token(random) : 0] += 15.0f;
  }
  return scores;
}

// Arguments: classes, with the 200,000-pair model (1) or an empty one (0), peaky scores (1) or
// random (0). Items are frames.
void BM_BeamDecode(benchmark::State& state) {
  const int64_t classes = state.range(0);
  const bool withModel = state.range(1) != 0;
  const bool peaky = state.range(2) != 0;
  const CtcBeamDecoder decoder(vocabulary(classes),
                               withModel ? bigModel() : std::make_shared<const SyllableLM>(""),
                               0.2f);
  const auto scores = frameScores(kFramesPerPiece, classes, peaky);
  for (auto _ : state) {
    benchmark::DoNotOptimize(decoder.decode(scores.data(), kFramesPerPiece, classes));
  }
  state.SetItemsProcessed(state.iterations() * kFramesPerPiece);
  state.SetLabel(std::string(withModel ? "200k-pair LM" : "empty LM") +
                 (peaky ? ", peaky" : ", random"));
}
BENCHMARK(BM_BeamDecode)
    ->ArgsProduct({{100, 1000, 3000}, {0, 1}, {0, 1}})
    ->ArgNames({"classes", "lm", "peaky"})
    ->Unit(benchmark::kMicrosecond);

void BM_GreedyDecode(benchmark::State& state) {
  const int64_t classes = state.range(0);
  const Vocabulary vocab = vocabulary(classes);
  const auto scores = frameScores(kFramesPerPiece, classes, true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(CtcDecoder::decode(
        CtcDecoder::argmax(scores.data(), kFramesPerPiece, classes), vocab, 0));
  }
  state.SetItemsProcessed(state.iterations() * kFramesPerPiece);
}
BENCHMARK(BM_GreedyDecode)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_LmConstruction(benchmark::State& state) {
  const std::string file = pairFile(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(SyllableLM(file));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_LmConstruction)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_LogProb(benchmark::State& state) {
  const SyllableLM& lm = *bigModel();
  std::mt19937 random(9);
  std::uniform_int_distribution<int32_t> id(-1, lm.size() - 1);
  std::vector<std::pair<int32_t, int32_t>> queries(4096);
  for (auto& q : queries) q = {id(random), id(random)};
  size_t i = 0;
  for (auto _ : state) {
    const auto& [prev, next] = queries[i++ & 4095];
    benchmark::DoNotOptimize(lm.logProb(prev, next));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogProb);

// Speech-like audio: noise whose loudness rises and falls, with short pauses.
std::vector<float> recording(int64_t count) {
  std::mt19937 random(1);
  std::normal_distribution<float> normal(0.0f, 0.05f);
  std::vector<float> samples(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const float envelope = std::fabs(std::sin(static_cast<float>(i) * 1e-4f));
    samples[static_cast<size_t>(i)] = normal(random) * envelope;
  }
  return samples;
}

constexpr int64_t kFiveMinutes = 4'800'000;

void BM_LouderAndSplit(benchmark::State& state) {
  const auto samples = recording(kFiveMinutes);
  for (auto _ : state) {
    const auto louder = MyanmarAsr::louder(samples);
    benchmark::DoNotOptimize(MyanmarAsr::split(louder));
  }
  state.SetItemsProcessed(state.iterations() * kFiveMinutes);
}
BENCHMARK(BM_LouderAndSplit)->Unit(benchmark::kMillisecond);

// One phraseCut call on an untranscribed tail of the given length (the worst case: the tail is
// summed whole).
void BM_PhraseCutTail(benchmark::State& state) {
  const auto samples = recording(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(MyanmarAsr::phraseCut(samples, 0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PhraseCutTail)
    ->Arg(112'000)
    ->Arg(480'000)
    ->Arg(kFiveMinutes)
    ->Unit(benchmark::kMicrosecond);

// A 5-minute recording growing by one preview (0.5 s) at a time, as the voice session calls
// phraseCut: `from` moves to each cut. The time is for the whole session's 600 calls.
void BM_PhraseCutGrowingRecording(benchmark::State& state) {
  const auto samples = recording(kFiveMinutes);
  int64_t cuts = 0;
  for (auto _ : state) {
    int64_t from = 0;
    cuts = 0;
    for (int64_t end = 8'000; end <= kFiveMinutes; end += 8'000) {
      if (auto cut = MyanmarAsr::phraseCut(std::span(samples).first(static_cast<size_t>(end)),
                                           from)) {
        from = *cut;
        ++cuts;
      }
    }
  }
  state.counters["calls"] = static_cast<double>(kFiveMinutes / 8'000);
  state.counters["cuts"] = static_cast<double>(cuts);
}
BENCHMARK(BM_PhraseCutGrowingRecording)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ruvelo

BENCHMARK_MAIN();
