// Syllable pair files: loading never fails, and ln P over every pair of ids the model holds (and
// ids it does not) is never positive and never NaN.

#include <cmath>
#include <string_view>

#include "fuzz_target.h"
#include "syllable_lm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ruvelo::SyllableLM lm(std::string_view(reinterpret_cast<const char*>(data), size));
  // All pairs of a small model; for a larger one the first ids and the ids named by the input's
  // first bytes, so the work per input stays small.
  const std::int32_t n = lm.size();
  auto check = [&](std::int32_t prev, std::int32_t next) {
    const float value = lm.logProb(prev, next);
    FUZZ_CHECK(!std::isnan(value));
    FUZZ_CHECK(value <= 0.0f);
  };
  const std::int32_t all = n < 64 ? n + 1 : 32;
  for (std::int32_t prev = -1; prev <= all; ++prev) {
    for (std::int32_t next = -1; next <= all; ++next) check(prev, next);
  }
  for (std::size_t i = 0; i + 1 < size && i < 64 && n > 0; i += 2) {
    check(static_cast<std::int32_t>(data[i] * 257 % n),
          static_cast<std::int32_t>(data[i + 1] * 263 % n));
  }
  return 0;
}
