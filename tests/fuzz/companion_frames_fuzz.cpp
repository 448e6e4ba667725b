// What the companion process sends the input method, read by the input method's frame reader. The
// first byte chooses how the rest is cut into the pieces that arrive (1 to 256 bytes each).
// Properties: every message handed on is exactly the frame it was read from (written again, it
// gives the same bytes), nothing is handed on after a fault, and the reader never keeps more than
// one piece and one longest frame.

#include <algorithm>
#include <vector>

#include "fuzz_target.h"
#include "link_frames.h"

namespace {

using namespace ruvelo::link;

constexpr std::size_t kLongestFrame = kFrameHeaderBytes + kMaxFinalTextBytes;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = std::size_t{data[0]} + 1;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);

  CompanionFrameReader reader;
  std::size_t consumed = 0;  // bytes of the stream handed on as messages
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const bool faultedBefore = reader.fault().has_value();
    reader.append(stream.subspan(at, std::min(piece, stream.size() - at)));
    FUZZ_CHECK(reader.buffered() <= piece + kLongestFrame);
    while (std::optional<CompanionMessage> message = reader.next()) {
      FUZZ_CHECK(!faultedBefore);
      const std::vector<std::uint8_t> again = frameOf(*message);
      FUZZ_CHECK(consumed + again.size() <= stream.size());
      FUZZ_CHECK(std::equal(again.begin(), again.end(), stream.begin() + consumed));
      consumed += again.size();
    }
    if (reader.fault()) FUZZ_CHECK(reader.buffered() == 0);
  }
  return 0;
}
