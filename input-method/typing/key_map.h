#pragma once
// The Myanmar keyboard layout of Windows laid over the US ANSI key positions: 47 keys of the four
// character rows, identified by macOS virtual key codes.
//
// Thread: any. The table is built once, on first use, and never changes.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ruvelo::KeyMap {

// The text the key types, unshifted or shifted; absent when the key is not in the layout. Caps Lock
// does not select the shifted column: the caller passes `shift` exactly when Shift is held. The
// view points into the static table and stays valid for the life of the process.
std::optional<std::u32string_view> text(std::uint16_t keyCode, bool shift);

// Number of keys in the layout (47).
std::size_t size();

// The key codes of the layout in keyboard order (number row, then the Q, A and Z rows).
std::vector<std::uint16_t> keyCodes();

}  // namespace ruvelo::KeyMap
