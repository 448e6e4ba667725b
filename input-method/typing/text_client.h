#pragma once
// The client text field an InputController types into. The IBus adapter maps these calls to preedit
// and commit; tests use a recording fake.
//
// Thread: main thread only.

#include <cstdint>
#include <limits>
#include <string_view>

namespace ruvelo {

// "No position" in a client range (the platform's NSNotFound).
inline constexpr std::int64_t kNotFound = std::numeric_limits<std::int64_t>::max();

// A (location, length) range in UTF-16 code units of the client's text.
struct TextRange {
  std::int64_t location = kNotFound;
  std::int64_t length = kNotFound;

  bool operator==(const TextRange&) const = default;
};

// The range that means "wherever the marked text is" (or the insertion point when there is none).
inline constexpr TextRange kNoRange{kNotFound, kNotFound};

class TextClient {
 public:
  virtual ~TextClient() = default;

  // Shows `text` as provisional (marked) text, replacing any marked text; empty text clears it.
  // `selection` is relative to `text`.
  virtual void setMarkedText(std::u32string_view text, TextRange selection,
                             TextRange replacement) = 0;
  // Commits `text`; with kNoRange it replaces the marked text.
  virtual void insertText(std::u32string_view text, TextRange replacement) = 0;
};

}  // namespace ruvelo
