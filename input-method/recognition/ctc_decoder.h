#pragma once
// The acoustic model's vocabulary and greedy CTC decoding.
//
// Threads: every operation is a pure function of its arguments and may be called on any thread.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ruvelo {

// The text of each output class of the acoustic model, indexed by class id. An absent entry is a
// class that yields no text; class 0 is the CTC blank.
using Vocabulary = std::vector<std::optional<std::string>>;

// Thrown by CtcDecoder::parseVocab when the vocabulary file cannot be used.
class VocabularyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace CtcDecoder {

// A vocabulary holds at most this many entries; a file naming a larger id is rejected.
inline constexpr int64_t kMaxVocabularySize = 10'000'000;

// Reads a vocabulary file (UTF-8 JSON): either an array whose string elements are the class texts
// (any other element is an absent class), or an object whose members map a token text to its id
// (a whole number) or a decimal id ("2", "+3") to its text. Object members of neither kind and
// negative ids are ignored; when an id is named twice the later member wins. Any other top-level
// value gives an empty vocabulary. Throws VocabularyError when the bytes are not valid JSON, hold a
// number the reader cannot represent, name an id at or above kMaxVocabularySize, or (object form)
// name an id at or above 65,536 + 4 x the number of usable members, so that memory follows the
// file's content.
Vocabulary parseVocab(std::string_view bytes);

// The best class of each frame of row-major scores (frames x classes values): the first class with
// the highest value, or 0 when no value beats negative infinity.
std::vector<int64_t> argmax(const float* scores, int64_t frames, int64_t classes);

// The text of per-frame class ids by the CTC rule: a run of equal ids counts once, blanks, ids
// outside the vocabulary and absent entries give nothing. "<space>", "|" and "▁" are a space,
// other "<...>" tokens nothing, and "▁" inside a token a space. White space is then collapsed:
// whitespace characters (grapheme clusters starting with a White_Space code point) are removed
// whole and the remaining words are joined with single spaces.
std::string decode(const std::vector<int64_t>& ids, const Vocabulary& vocab, int64_t blankID);

}  // namespace CtcDecoder
}  // namespace ruvelo
