#include "myanmar_composer.h"

#include <algorithm>
#include <utility>

namespace ruvelo {
namespace {

constexpr char32_t kVowelSignE = 0x1031;
constexpr char32_t kMedialRa = 0x103C;
constexpr char32_t kVowelSignU = 0x102F;
constexpr char32_t kVowelSignUu = 0x1030;
constexpr char32_t kAsat = 0x103A;

}  // namespace

int MyanmarComposer::rank(char32_t x) {
  switch (x) {
    case 0x103B:  // medial YA
      return 1;
    case 0x103C:  // medial RA
      return 2;
    case 0x103D:  // medial WA
      return 3;
    case 0x103E:  // medial HA
      return 4;
    case 0x1031:  // vowel sign E
      return 5;
    case 0x102D:  // vowel sign I
    case 0x102E:  // vowel sign II
    case 0x1032:  // vowel sign AI
      return 6;
    case 0x102F:  // vowel sign U
    case 0x1030:  // vowel sign UU
      return 7;
    case 0x102B:  // vowel sign TALL AA
    case 0x102C:  // vowel sign AA
      return 8;
    case 0x1036:  // sign ANUSVARA
      return 9;
    case 0x1037:  // sign DOT BELOW
      return 10;
    case 0x103A:  // sign ASAT
      return 11;
    case 0x1038:  // sign VISARGA
      return 12;
    default:
      return 0;
  }
}

bool MyanmarComposer::isMark(char32_t x) { return rank(x) != 0; }

bool MyanmarComposer::isBase(char32_t x) {
  return (x >= 0x1000 && x <= 0x102A) || x == 0x103F || (x >= 0x104C && x <= 0x104F);
}

std::optional<std::u32string> MyanmarComposer::trailingMarks(std::u32string_view s) {
  std::size_t start = s.size();
  while (start > 0 && isMark(s[start - 1])) --start;
  if (start == 0 || !isBase(s[start - 1])) return std::nullopt;
  return std::u32string(s.substr(start));
}

std::u32string MyanmarComposer::insertMark(std::u32string_view marks, char32_t x) {
  const int r = rank(x);
  std::size_t i = marks.size();
  while (i > 0) {
    const char32_t p = marks[i - 1];
    if ((x == kVowelSignU || x == kVowelSignUu) && p == kAsat) break;
    if (!isMark(p) || r >= rank(p)) break;
    --i;
  }
  std::u32string result(marks);
  result.insert(result.begin() + static_cast<std::ptrdiff_t>(i), x);
  return result;
}

std::u32string MyanmarComposer::sortMarks(std::u32string_view s) {
  std::u32string result(s);
  std::stable_sort(result.begin(), result.end(),
                   [](char32_t a, char32_t b) { return rank(a) < rank(b); });
  return result;
}

void MyanmarComposer::addToPending(char32_t x) {
  if (pending_.find(x) != std::u32string::npos) return;
  pending_.push_back(x);
  pending_ = sortMarks(pending_);
}

EditAction MyanmarComposer::emitWithPending(std::u32string text) {
  pending_.clear();
  return EditAction{0, std::move(text), {}};
}

EditAction MyanmarComposer::type(char32_t x, std::u32string_view before, bool attach) {
  // Held-back sign: vowel sign E always, medial RA unless it can attach to the syllable now.
  const bool heldBack =
      x == kVowelSignE ||
      (x == kMedialRa && (!pending_.empty() || !trailingMarks(before).has_value()));
  if (heldBack) {
    if (visualOrder_ && !attach) {
      addToPending(x);
      return EditAction{0, {}, pending_};
    }
    return typeMark(x, before);
  }
  if (isBase(x)) {
    // The consonant arrives: the held-back signs follow it.
    std::u32string text(1, x);
    text += pending_;
    return emitWithPending(std::move(text));
  }
  if (isMark(x)) return typeMark(x, before);
  // Anything else ends the run: signs that never got a consonant go out in front of it, unattached.
  std::u32string text = pending_;
  text.push_back(x);
  return emitWithPending(std::move(text));
}

EditAction MyanmarComposer::typeMark(char32_t x, std::u32string_view before) {
  if (!pending_.empty()) {
    addToPending(x);
    return EditAction{0, {}, pending_};
  }
  const std::optional<std::u32string> trailing = trailingMarks(before);
  if (!trailing) return EditAction{0, std::u32string(1, x), {}};       // nothing to attach to
  if (trailing->find(x) != std::u32string::npos) return EditAction{};  // repeated mark
  std::u32string reordered = insertMark(*trailing, x);
  if (reordered.size() == trailing->size() + 1 && reordered.back() == x) {
    return EditAction{0, std::u32string(1, x), {}};  // already in place: append
  }
  return EditAction{static_cast<std::ptrdiff_t>(trailing->size()), std::move(reordered), {}};
}

std::optional<EditAction> MyanmarComposer::backspace() {
  if (pending_.empty()) return std::nullopt;
  pending_.pop_back();
  return EditAction{0, {}, pending_};
}

std::optional<EditAction> MyanmarComposer::flush() {
  if (pending_.empty()) return std::nullopt;
  return EditAction{0, std::exchange(pending_, {}), {}};
}

}  // namespace ruvelo
