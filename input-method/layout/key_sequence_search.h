#pragma once
// Finding the keys that type a given text: a shortest sequence of layout keys which, typed through
// an InputController into a SimulatedTextField, leaves exactly that text in the field with nothing
// held back. Used to work out the layout viewer's "how to type" list from the typing rules
// themselves.
//
// Thread: main thread (it drives InputControllers, which are main-thread objects).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvelo::layout {

struct KeyStroke {
  std::uint16_t keyCode = 0;
  bool shift = false;

  bool operator==(const KeyStroke&) const = default;
};

// Types `keys` into a fresh controller and field, then commits; returns the field's text.
std::u32string typeKeys(const std::vector<KeyStroke>& keys);

// A shortest sequence of at most `maxKeys` strokes that types `target` with nothing held back
// after its last key; among the shortest, the first in keyboard order with the signs typed before
// their consonant first, then plain keys before shifted ones. Absent when there is none.
std::optional<std::vector<KeyStroke>> findKeySequence(std::u32string_view target,
                                                      std::size_t maxKeys);

}  // namespace ruvelo::layout
