#include "key_sequence_search.h"

#include <algorithm>

#include "input_controller.h"
#include "key_event.h"
#include "key_map.h"
#include "myanmar_composer.h"
#include "simulated_text_field.h"

namespace ruvelo::layout {
namespace {

struct Typed {
  std::u32string committed;
  std::u32string shown;  // committed text and marked text, held-back marks included
  bool heldBack = false;
};

Typed typeWithoutCommit(const std::vector<KeyStroke>& keys) {
  SimulatedTextField field;
  InputController controller(&field);
  for (const KeyStroke& key : keys) {
    const std::uint64_t flags = key.shift ? ModifierFlag::kShift : 0;
    if (!controller.handleEvent(KeyEvent{EventType::keyDown, flags, key.keyCode})) {
      field.passKey(key.keyCode);
    }
  }
  return Typed{field.committed(), field.text(), !controller.pending().empty()};
}

// Whether every scalar of `part` can be matched by a distinct scalar of `whole`.
bool fitsInto(std::u32string part, std::u32string whole) {
  std::sort(part.begin(), part.end());
  std::sort(whole.begin(), whole.end());
  return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

class Search {
 public:
  explicit Search(std::u32string_view target) : target_(target) {
    // Only keys whose every scalar occurs in the target can be part of a sequence.
    for (const bool shift : {false, true}) {
      for (const std::uint16_t code : KeyMap::keyCodes()) {
        const auto text = KeyMap::text(code, shift);
        if (text && fitsInto(std::u32string(*text), target_)) candidates_.push_back({code, shift});
      }
    }
    // Signs typed before their consonant come first, so that a syllable such as ကြော is found
    // in the order it is seen (ေ ြ က ာ) rather than with ြ added after the consonant.
    std::stable_partition(candidates_.begin(), candidates_.end(), [](const KeyStroke& key) {
      const auto text = KeyMap::text(key.keyCode, key.shift);
      return text && text->size() == 1 &&
             !MyanmarComposer().type(text->front(), U"", false).pending.empty();
    });
  }

  // Depth-first up to `limit` keys; true with the sequence in `keys` when found.
  bool extend(std::vector<KeyStroke>& keys, std::size_t limit) const {
    if (!keys.empty()) {
      const Typed typed = typeWithoutCommit(keys);
      // Committed text never comes back: it must already be the start of the target.
      if (typed.committed != target_.substr(0, typed.committed.size())) return false;
      if (!fitsInto(typed.shown, target_)) return false;
      if (typed.shown == target_ && !typed.heldBack) return true;
    }
    if (keys.size() >= limit) return false;
    for (const KeyStroke& candidate : candidates_) {
      keys.push_back(candidate);
      if (extend(keys, limit)) return true;
      keys.pop_back();
    }
    return false;
  }

 private:
  std::u32string target_;
  std::vector<KeyStroke> candidates_;
};

}  // namespace

std::u32string typeKeys(const std::vector<KeyStroke>& keys) {
  SimulatedTextField field;
  {
    InputController controller(&field);
    for (const KeyStroke& key : keys) {
      const std::uint64_t flags = key.shift ? ModifierFlag::kShift : 0;
      if (!controller.handleEvent(KeyEvent{EventType::keyDown, flags, key.keyCode})) {
        field.passKey(key.keyCode);
      }
    }
    controller.commitComposition();
  }
  return field.text();
}

std::optional<std::vector<KeyStroke>> findKeySequence(std::u32string_view target,
                                                      std::size_t maxKeys) {
  if (target.empty()) return std::nullopt;
  const Search search(target);
  // Iterative deepening: the first sequence found is a shortest one.
  for (std::size_t limit = 1; limit <= maxKeys; ++limit) {
    std::vector<KeyStroke> keys;
    if (search.extend(keys, limit)) return keys;
  }
  return std::nullopt;
}

}  // namespace ruvelo::layout
