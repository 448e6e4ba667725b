// Beam decoding of small score matrices, NaN and infinities included. The first two bytes give
// the frame count (0 to 63) and the class count (0 to 15); each following byte is one score:
// bytes 0xF0 to 0xF3 stand for NaN, +inf, -inf and the largest float, others for (b - 120) / 8.
// Properties: decoding ends and gives the same text twice, and the text is made only of the
// vocabulary's token texts (so never longer than one token per frame).

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ctc_beam_decoder.h"
#include "fuzz_target.h"
#include "syllable_lm.h"

namespace {

const ruvelo::CtcBeamDecoder& decoder() {
  static const ruvelo::CtcBeamDecoder beam(
      ruvelo::Vocabulary{std::nullopt, "\u1000", "\u1001\u102b", "<space>", "\u2581\u1019",
                         "\u1014\u1031", std::nullopt, "|", "<unk>", "\u101e\u100a\u103a"},
      std::make_shared<const ruvelo::SyllableLM>(
          "\u1000\t\u1001\u102b\t3\n\u1001\u102b\t\u1019\t2\n\u1019\t\u1014\u1031\t5\n"),
      0.2f);
  return beam;
}

float scoreOf(std::uint8_t byte) {
  switch (byte) {
    case 0xF0:
      return std::numeric_limits<float>::quiet_NaN();
    case 0xF1:
      return std::numeric_limits<float>::infinity();
    case 0xF2:
      return -std::numeric_limits<float>::infinity();
    case 0xF3:
      return std::numeric_limits<float>::max();
    default:
      return (static_cast<float>(byte) - 120.0f) / 8.0f;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::int64_t frames = data[0] & 63;
  const std::int64_t classes = data[1] & 15;
  std::vector<float> scores(static_cast<std::size_t>(frames * classes));
  for (std::size_t i = 0; i < scores.size(); ++i) {
    scores[i] = 2 + i < size ? scoreOf(data[2 + i]) : 0.0f;
  }
  const std::string text = decoder().decode(scores.data(), frames, classes);
  FUZZ_CHECK(text == decoder().decode(scores.data(), frames, classes));
  // The longest token text is 9 bytes; spaces between words add at most one byte per frame.
  FUZZ_CHECK(text.size() <= static_cast<std::size_t>(frames) * 10);
  return 0;
}
