#pragma once
// MyanmarAsr: the recogniser. This header holds its audio conditioning operations (level
// normalisation, cutting a long recording into model-sized pieces, finding phrase ends in a
// growing recording).
//
// Threads: the static conditioning operations are pure functions of their arguments and may be
// called on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ruvelo {

class MyanmarAsr {
 public:
  // Samples are 16 kHz mono 32-bit floats; positions are sample counts.

  // A copy of `samples` scaled so that its 98th-percentile 20 ms frame peak reaches 0.15 (gain
  // kept within 0.5 to 30), clipped to [-1, 1]. A recording whose percentile peak is below 0.001
  // is silence and comes back unscaled. `samples` must not be empty.
  static std::vector<float> louder(std::span<const float> samples);

  // Consecutive pieces of at most 240,000 samples (15 s) covering `samples` exactly, each but the
  // last ending in the quietest 20 ms of its last 3 seconds. The pieces are views into `samples`
  // and stay valid as long as it does. An empty input gives one empty piece.
  static std::vector<std::span<const float>> split(std::span<const float> samples);

  // The end of a finished phrase in the untranscribed tail [from, size): a position p with
  // from < p < size, or nothing when no pause qualifies yet. Requires 0 <= from <= size.
  static std::optional<int64_t> phraseCut(std::span<const float> samples, int64_t from);
};

}  // namespace ruvelo
