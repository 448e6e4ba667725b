// End to end: the bundled acoustic model, vocabulary and syllable pairs transcribe synthesised
// Burmese speech through `ruvelo-cli transcribe` within a stated syllable error bound.
//
// The recordings (input-method/resources/demo/speech-K.wav, made by tools/model/make_samples.py)
// are held-out sentences spoken by an espeak-ng voice the model was not trained with. Errors are
// counted on syllables cut by the decoder's own splitter, spaces ignored.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "syllable_lm.h"

namespace {

// Over the three recordings together, with beam search and the bundled syllable pairs. The
// bundled demonstration model gets 3 of these 23 syllables wrong (13 %; 25 % on the larger
// held-out set of tools/model/evaluate.py, see README); a model, vocabulary, pair file or decoding
// path that is broken or mismatched gets nearly all of them wrong.
constexpr double kMaxSyllableErrorRate = 0.30;

std::string readText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::vector<std::string> syllablesWithoutSpaces(std::string text) {
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\r'; });
  return ruvelo::BurmeseSyllables::split(text);
}

size_t editDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Standard output of ruvelo-cli transcribe; the arguments are build-time paths.
std::string transcribe(const std::string& audio, bool greedy) {
  std::string command = std::string("'") + RUVELO_CLI + "' transcribe --resources '" +
                        RUVELO_RESOURCES + "' " + (greedy ? "--greedy " : "") + "'" + audio + "'";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return {};
  std::string out;
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

struct Sample {
  const char* name;
  std::vector<std::string> expected;
  std::vector<std::string> beam;
  std::vector<std::string> greedy;
};

// The three bundled recordings, each transcribed with beam search and greedily, once per run.
const std::vector<Sample>& samples() {
  static const std::vector<Sample> all = [] {
    std::vector<Sample> out;
    for (const char* name : {"speech-1", "speech-2", "speech-3"}) {
      const std::string base = std::string(RUVELO_RESOURCES) + "/demo/" + name;
      out.push_back({name, syllablesWithoutSpaces(readText(base + ".txt")),
                     syllablesWithoutSpaces(transcribe(base + ".wav", false)),
                     syllablesWithoutSpaces(transcribe(base + ".wav", true))});
    }
    return out;
  }();
  return all;
}

TEST(BundledModel, TranscribesHeldOutSpeechWithinTheErrorBound) {
  size_t errors = 0, syllables = 0;
  for (const Sample& sample : samples()) {
    ASSERT_FALSE(sample.expected.empty()) << sample.name;
    EXPECT_FALSE(sample.beam.empty()) << sample.name << ": nothing heard";
    errors += editDistance(sample.expected, sample.beam);
    syllables += sample.expected.size();
  }
  EXPECT_LE(static_cast<double>(errors) / syllables, kMaxSyllableErrorRate)
      << errors << " syllable errors in " << syllables;
}

TEST(BundledModel, BeamSearchWithThePairsIsNoWorseThanGreedy) {
  size_t beamErrors = 0, greedyErrors = 0;
  for (const Sample& sample : samples()) {
    beamErrors += editDistance(sample.expected, sample.beam);
    greedyErrors += editDistance(sample.expected, sample.greedy);
  }
  EXPECT_LE(beamErrors, greedyErrors);
}

}  // namespace
