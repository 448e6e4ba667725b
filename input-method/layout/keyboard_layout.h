#pragma once
// What the keyboard layout viewer shows, built at run time from the key map and the typing rules:
// the layout's keys on the rows of a US keyboard with the text of each layer, and a short list of
// hard cases, each with the keys that type it. Nothing here is a second copy of the layout; the
// texts come from KeyMap and the sequences are found and checked by typing them through an
// InputController (key_sequence_search.h).
//
// Thread: any (plain values; building one takes a few milliseconds).

#include <cstdint>
#include <string>
#include <vector>

#include "key_sequence_search.h"

namespace ruvelo::layout {

struct KeyCap {
  std::uint16_t keyCode = 0;
  std::string legend;    // the US legend at this position ("Q", "[", "\\")
  double width = 1;      // in key widths
  std::u32string plain;  // what the key types, as KeyMap has it
  std::u32string shifted;
  std::u32string plainLabel;  // what the cap shows: a combining mark sits on U+25CC
  std::u32string shiftedLabel;
  bool plainTypedFirst = false;  // held back and typed before its consonant (ေ, ြ)
  bool shiftedTypedFirst = false;
};

// One row of the keyboard: the layout's keys between the keys that type nothing here (Tab,
// Caps Lock, Shift, Enter, Backspace), which are drawn for shape only.
struct KeyboardRow {
  std::string leading;  // empty: none
  double leadingWidth = 0;
  std::vector<KeyCap> keys;
  std::string trailing;
  double trailingWidth = 0;
};

struct HowToEntry {
  std::string title;            // UTF-8
  std::u32string text;          // what typing `keys` produces
  std::vector<KeyStroke> keys;  // never empty
};

struct KeyboardLayout {
  std::vector<KeyboardRow> rows;  // number row, then the Q, A and Z rows
  std::vector<HowToEntry> howTo;
};

// Builds the model. A hard case whose text the layout cannot type is left out.
KeyboardLayout buildKeyboardLayout();

// `text` as a key cap shows it: a text starting with a combining mark is put on U+25CC.
std::u32string onDottedCircle(std::u32string_view text);

}  // namespace ruvelo::layout
