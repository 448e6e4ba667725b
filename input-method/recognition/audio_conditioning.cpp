// MyanmarAsr's audio conditioning: level normalisation, cutting into model-sized pieces, and
// finding phrase ends. All level measures are taken per 20 ms frame and accumulated in 32-bit
// floats in sample order.

#include <algorithm>
#include <cmath>
#include <limits>

#include "myanmar_asr.h"

namespace ruvelo {
namespace {

constexpr int64_t kFrame = 320;       // 20 ms
constexpr int64_t kCutInFrame = 160;  // the middle of a frame
constexpr int64_t kPercentile = 98;
constexpr float kSilencePeak = 0.001f;
constexpr float kTargetLevel = 0.15f;
constexpr float kMinGain = 0.5f;
constexpr float kMaxGain = 30.0f;
constexpr int64_t kLongestPiece = 240'000;     // 15 s
constexpr int64_t kCutSearchStart = 192'000;   // 12 s into a piece
constexpr int64_t kShortestTail = 112'000;     // 7 s
constexpr int64_t kPauseSearchStart = 96'000;  // 6 s after `from`
constexpr int64_t kEndMargin = 4'800;          // 0.3 s
constexpr float kQuietRatio = 0.05f;
constexpr int64_t kForcedCutTail = 192'000;  // 12 s

float energy(const float* frame, int64_t length) {
  float sum = 0.0f;
  for (int64_t i = 0; i < length; ++i) sum += frame[i] * frame[i];
  return sum;
}

// The largest magnitude of a frame's samples, starting from 0 (a sample that is not a number never
// counts). Taken in eight independent lanes so the loop vectorises: every magnitude is a
// non-negative value or not a number, so the lanes combine to the same value in any order.
float peak(const float* frame, int64_t length) {
  constexpr int64_t kLanes = 8;
  float lane[kLanes] = {};
  int64_t i = 0;
  for (; i + kLanes <= length; i += kLanes) {
    for (int64_t j = 0; j < kLanes; ++j) {
      const float magnitude = std::fabs(frame[i + j]);
      lane[j] = magnitude > lane[j] ? magnitude : lane[j];
    }
  }
  float result = 0.0f;
  for (float l : lane) {
    if (l > result) result = l;
  }
  for (; i < length; ++i) {
    const float magnitude = std::fabs(frame[i]);
    if (magnitude > result) result = magnitude;
  }
  return result;
}

}  // namespace

std::vector<float> MyanmarAsr::louder(std::span<const float> samples) {
  const auto count = static_cast<int64_t>(samples.size());
  if (count == 0) return {};
  std::vector<float> peaks;
  peaks.reserve(static_cast<size_t>((count + kFrame - 1) / kFrame));
  for (int64_t s = 0; s < count; s += kFrame) {
    peaks.push_back(peak(samples.data() + s, std::min(kFrame, count - s)));
  }
  // The percentile of the sorted peaks; selecting it gives the same value as sorting them all.
  const auto n = static_cast<int64_t>(peaks.size());
  const auto rank = static_cast<std::ptrdiff_t>(std::min(n * kPercentile / 100, n - 1));
  std::nth_element(peaks.begin(), peaks.begin() + rank, peaks.end());
  const float p = peaks[static_cast<size_t>(rank)];
  if (p < kSilencePeak) return std::vector<float>(samples.begin(), samples.end());
  float gain = kTargetLevel / p;
  if (gain <= kMinGain) {
    gain = kMinGain;
  } else if (gain > kMaxGain) {
    gain = kMaxGain;
  }
  std::vector<float> out(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    float y = samples[i] * gain;
    if (y > 1.0f) y = 1.0f;
    if (y < -1.0f) y = -1.0f;
    out[i] = y;
  }
  return out;
}

std::vector<std::span<const float>> MyanmarAsr::split(std::span<const float> samples) {
  const auto count = static_cast<int64_t>(samples.size());
  std::vector<std::span<const float>> pieces;
  if (count <= kLongestPiece) {
    pieces.push_back(samples);
    return pieces;
  }
  int64_t start = 0;
  int64_t cut = 0;
  do {
    float best = std::numeric_limits<float>::infinity();
    int64_t candidate = start + kCutSearchStart;
    for (int64_t f = start + kCutSearchStart; f + kFrame <= start + kLongestPiece; f += kFrame) {
      const float e = energy(samples.data() + f, kFrame);
      if (e < best) {
        best = e;
        candidate = f;
      }
    }
    cut = candidate + kCutInFrame;
    pieces.push_back(samples.subspan(static_cast<size_t>(start), static_cast<size_t>(cut - start)));
    start = cut;
  } while (count - cut > kLongestPiece);
  pieces.push_back(samples.subspan(static_cast<size_t>(start)));
  return pieces;
}

std::optional<int64_t> MyanmarAsr::phraseCut(std::span<const float> samples, int64_t from) {
  const auto count = static_cast<int64_t>(samples.size());
  if (from < 0 || from > count) return std::nullopt;
  const int64_t n = count - from;
  if (n < kShortestTail) return std::nullopt;
  const int64_t lo = from + kPauseSearchStart;
  const int64_t hi = count - kEndMargin;
  if (hi - lo < kFrame) return std::nullopt;
  const float tailPower = energy(samples.data() + from, n) / static_cast<float>(n);
  float best = std::numeric_limits<float>::infinity();
  int64_t candidate = lo;
  for (int64_t f = lo; f + kFrame <= hi; f += kFrame) {
    const float power = energy(samples.data() + f, kFrame) / static_cast<float>(kFrame);
    if (power <= best) {
      best = power;
      candidate = f;
    }
  }
  if (tailPower * kQuietRatio > best || n >= kForcedCutTail) return candidate + kCutInFrame;
  return std::nullopt;
}

}  // namespace ruvelo
