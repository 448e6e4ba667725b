// Audio files, through the reader on bytes: the first byte picks the raw ".f32" form (odd) or a
// format libsndfile recognises (even); the rest is the file. Any bytes give samples or an
// AudioFileError, and reading ends.

#include <cmath>
#include <string>
#include <vector>

#include "audio_file.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool raw = (data[0] & 1) != 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    ruvelo::audio::AudioFileReader reader(std::move(bytes), raw ? "input.f32" : "input.wav");
    std::vector<float> block(3000);
    std::size_t total = 0;
    while (std::size_t count = reader.read(block)) {
      total += count;
      // No file of this size holds an hour at the reader's limit of rates.
      FUZZ_CHECK(total <= std::size_t{16000} * 3600);
    }
    FUZZ_CHECK(reader.finished());
  } catch (const ruvelo::audio::AudioFileError&) {
  }
  return 0;
}
