#include "ctc_beam_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace ruvelo {
namespace {

constexpr float kHigh = 0.0f;
constexpr float kLow = -30.0f;

// Scores whose best path is the given class per frame, every other class far below.
std::vector<float> peaky(const std::vector<int64_t>& path, int64_t classes) {
  std::vector<float> scores(path.size() * static_cast<size_t>(classes), kLow);
  for (size_t t = 0; t < path.size(); ++t) {
    scores[t * static_cast<size_t>(classes) + static_cast<size_t>(path[t])] = kHigh;
  }
  return scores;
}

std::string decodePath(const CtcBeamDecoder& decoder, const std::vector<int64_t>& path,
                       int64_t classes) {
  const auto scores = peaky(path, classes);
  return decoder.decode(scores.data(), static_cast<int64_t>(path.size()), classes);
}

const std::nullopt_t none = std::nullopt;

struct PathCase {
  const char* name;
  std::vector<int64_t> path;
  const char* expected;
};

class BeamPathTest : public ::testing::TestWithParam<PathCase> {};

// 0 blank, 1 က, 2 ခ, 3 "▁က", 4 "▁", 5 "<space>", 6 "|", 7 "" , 8 absent
const Vocabulary kVocab = {none, "က", "ခ", "\u2581က", "\u2581", "<space>", "|", "", none};

TEST_P(BeamPathTest, FindsTheClearlyBestPath) {
  const CtcBeamDecoder decoder(kVocab, nullptr, 0.2f);
  EXPECT_EQ(decodePath(decoder, GetParam().path, 9), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, BeamPathTest,
    ::testing::Values(PathCase{"RepeatCollapses", {1, 1, 1}, "က"},
                      PathCase{"RepeatAfterBlankExtends", {1, 0, 1}, "ကက"},
                      PathCase{"TwoClasses", {1, 2}, "ကခ"},
                      PathCase{"BlankOnly", {0}, ""},
                      PathCase{"WordBoundaryKeepsItsSpace", {3, 0, 3}, " က က"},
                      PathCase{"LoneBoundaryIsOneSpace", {4}, " "},
                      PathCase{"BracketedTokenIsEmpty", {1, 5, 1}, "ကက"},
                      PathCase{"VerticalLineIsText", {1, 6, 1}, "က|က"},
                      PathCase{"EmptyTokenSeparatesRepeats", {1, 7, 1}, "ကက"},
                      PathCase{"EmptyTokenRepeatCollapses", {7, 7, 1}, "က"},
                      PathCase{"AbsentEntryGivesNothing", {8, 1}, "က"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CtcBeamDecoder, NoFramesOrNoClassesGiveTheEmptyText) {
  const CtcBeamDecoder decoder(kVocab, nullptr, 0.2f);
  EXPECT_EQ(decoder.decode(nullptr, 0, 9), "");
  EXPECT_EQ(decoder.decode(nullptr, 5, 0), "");
  EXPECT_EQ(CtcBeamDecoder::Stream(decoder, 9).text(), "");
  CtcBeamDecoder::Stream noClasses(decoder, 0);
  noClasses.feed(nullptr, 5);
  EXPECT_EQ(noClasses.text(), "");
}

struct LongCase {
  const char* name;
  // Added to the blank's score (class 0) in every frame.
  float blankLift;
  // Frames [0, speechEnd) and [speechAgain, end): every 20th frame one class gets 8 + blankLift.
  int64_t speechEnd;
  int64_t speechAgain;
};

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

class LongDecodeTest : public ::testing::TestWithParam<LongCase> {};

// A long input fed to a stream that reclaims from 500 nodes: the nodes it holds stay bounded, and
// the text is exactly that of a search that keeps every node. A pause keeps one hypothesis alive
// for thousands of frames, and everything below it must stay (the search may extend it to any of
// those nodes again); they stay few.
TEST_P(LongDecodeTest, HoldsBoundedNodesAndGivesTheSameText) {
  constexpr int64_t kClasses = 40;
  constexpr int64_t kFrames = 5000;
  const std::vector<std::string> syllables = {"က", "ခ", "ဂ", "မြန်", "မာ", "ကျောင်း", "သား"};
  std::mt19937 random(17);
  Vocabulary vocab = {none};
  while (static_cast<int64_t>(vocab.size()) < kClasses) {
    vocab.emplace_back(syllables[random() % syllables.size()] +
                       (random() % 2 ? syllables[random() % syllables.size()] : ""));
  }
  std::string pairs;
  for (const auto& a : syllables) {
    for (const auto& b : syllables)
      pairs += a + "\t" + b + "\t" + std::to_string(random() % 9) + "\n";
  }
  CtcBeamDecoder decoder(vocab, std::make_shared<const SyllableLM>(pairs), 0.2f);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  std::vector<float> scores(static_cast<size_t>(kFrames * kClasses));
  for (int64_t t = 0; t < kFrames; ++t) {
    float* row = scores.data() + t * kClasses;
    for (int64_t c = 0; c < kClasses; ++c) row[c] = normal(random);
    row[0] += GetParam().blankLift;
    const bool speech = t < GetParam().speechEnd || t >= GetParam().speechAgain;
    if (speech && t % 20 == 0) row[1 + random() % (kClasses - 1)] += 8.0f + GetParam().blankLift;
  }

  decoder.setReclaimThreshold(std::numeric_limits<int64_t>::max());
  CtcBeamDecoder::Stream keeping(decoder, kClasses);
  keeping.feed(scores.data(), kFrames);
  const std::string keepingEverything = keeping.text();
  decoder.setReclaimThreshold(500);
  CtcBeamDecoder::Stream stream(decoder, kClasses);
  int64_t most = 0;
  for (int64_t t = 0; t < kFrames; t += 100) {
    stream.feed(scores.data() + t * kClasses, 100);
    most = std::max(most, stream.nodes());
  }
  // Keeping every node holds 60,000 to 620,000 here (silence alone makes only about 1,500).
  EXPECT_LE(most, 12'000) << GetParam().name;
  EXPECT_EQ(stream.text(), keepingEverything) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, LongDecodeTest,
                         ::testing::Values(LongCase{"Random", 0.0f, 0, kNever},
                                           LongCase{"Speech", 6.0f, kNever, kNever},
                                           LongCase{"LongPause", 12.0f, 1000, 4000},
                                           LongCase{"Silence", 12.0f, 0, kNever}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CtcBeamDecoder, BuildsTokenTextsAndSyllables) {
  const auto lm = std::make_shared<const SyllableLM>("မြန်\tမာ\t3\n");
  const CtcBeamDecoder decoder({none, "<unk>", "▁မြန်မာ", "x▁y", "ဘာ"}, lm, 0.2f);
  EXPECT_EQ(decoder.text(), (std::vector<std::string>{"", "", " မြန်မာ", "x y", "ဘာ"}));
  EXPECT_EQ(decoder.syllables(),
            (std::vector<std::vector<int32_t>>{{}, {}, {0, 1}, {-1}, {-1}}));
  EXPECT_EQ(decoder.alpha(), 0.2f);
  EXPECT_EQ(decoder.beta(), 0.5f);
  EXPECT_EQ(decoder.width(), 16);
  EXPECT_EQ(decoder.topK(), 8);
  EXPECT_EQ(decoder.blankID(), 0);
}

// One frame: a class whose log probability lies a little below the blank's still wins through
// the syllable bonus (0.5 per syllable with an empty model); a larger gap does not.
TEST(CtcBeamDecoder, SyllableBonusCanOutweighTheBlank) {
  const CtcBeamDecoder decoder({none, "က"}, nullptr, 0.2f);
  const float nearBlank[] = {0.0f, -0.4f};
  const float farBelow[] = {0.0f, -0.6f};
  EXPECT_EQ(decoder.decode(nearBlank, 1, 2), "က");
  EXPECT_EQ(decoder.decode(farBelow, 1, 2), "");
}

// After က, ခ is far more likely than ဂ in the model (ln P -0.296 against -2.064), so with weight 1
// it beats a ဂ that scores 0.5 higher acoustically; with weight 0 the acoustics decide.
TEST(CtcBeamDecoder, LanguageModelWeighsAgainstAcoustics) {
  const auto lm = std::make_shared<const SyllableLM>("က\tခ\t3\nက\tဂ\t1\nခ\tက\t2\n");
  const Vocabulary vocab = {none, "က", "ခ", "ဂ"};
  const float scores[] = {kLow, kHigh, kLow, kLow,  //
                          kLow, kLow, -1.0f, -0.5f};
  EXPECT_EQ(CtcBeamDecoder(vocab, lm, 1.0f).decode(scores, 2, 4), "ကခ");
  EXPECT_EQ(CtcBeamDecoder(vocab, lm, 0.0f).decode(scores, 2, 4), "ကဂ");
}

// Equal scores keep ascending node order: the prefix created first (the lower class) wins.
TEST(CtcBeamDecoder, TiesGoToTheEarlierNode) {
  const CtcBeamDecoder decoder({none, "က", "ခ"}, nullptr, 0.2f);
  const float scores[] = {kLow, 0.0f, 0.0f};
  EXPECT_EQ(decoder.decode(scores, 1, 3), "က");
}

TEST(CtcBeamDecoder, ClassesBeyondTheVocabularyGiveNoText) {
  const CtcBeamDecoder decoder({none, "က"}, nullptr, 0.2f);
  EXPECT_EQ(decodePath(decoder, {1, 3, 1}, 4), "ကက");
  EXPECT_EQ(decodePath(decoder, {3, 3}, 4), "");
}

TEST(CtcBeamDecoder, UnnormalisedScoresDecodeLikeNormalisedOnes) {
  const CtcBeamDecoder decoder({none, "က", "ခ"}, nullptr, 0.2f);
  const float shifted[] = {1000.0f, 1010.0f, 990.0f, 1000.0f, 990.0f, 1010.0f};
  EXPECT_EQ(decoder.decode(shifted, 2, 3), "ကခ");
}

TEST(CtcBeamDecoder, NotANumberScoresDoNotCrash) {
  const CtcBeamDecoder decoder({none, "က"}, nullptr, 0.2f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float scores[] = {nan, nan, 0.0f, nan};
  EXPECT_NO_THROW(decoder.decode(scores, 2, 2));
}

struct TopCase {
  const char* name;
  std::vector<float> values;
  int64_t k;
  std::vector<int64_t> expected;
};

class TopIndicesTest : public ::testing::TestWithParam<TopCase> {};

TEST_P(TopIndicesTest, KeepsTheLargestWithLowerIndexFirstOnTies) {
  EXPECT_EQ(CtcBeamDecoder::topIndices(GetParam().values, GetParam().k), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, TopIndicesTest,
    ::testing::Values(
        TopCase{"Largest", {1, 3, 2, 5, 4}, 3, {3, 4, 1}},
        TopCase{"TiesLowerIndexFirst", {1, 3, 3}, 2, {1, 2}},
        TopCase{"AllEqual", std::vector<float>(12, 0.5f), 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        TopCase{"FewerValuesThanK", {2, 1}, 8, {0, 1}},
        TopCase{"LaterEqualValueDoesNotDisplace", {5, 4, 4}, 2, {0, 1}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace ruvelo
