#include "key_translation.h"

#include <array>

namespace ruvelo::evdev {
namespace {

struct KeyPosition {
  std::uint32_t evdev;
  std::uint16_t mac;
  bool modifier;
};

// Evdev codes (linux/input-event-codes.h) and the macOS virtual key code of the same position.
constexpr std::array<KeyPosition, 106> kPositions = {{
    // Number row.
    {41, 50, false},  // grave
    {2, 18, false},   // 1
    {3, 19, false},   // 2
    {4, 20, false},   // 3
    {5, 21, false},   // 4
    {6, 23, false},   // 5
    {7, 22, false},   // 6
    {8, 26, false},   // 7
    {9, 28, false},   // 8
    {10, 25, false},  // 9
    {11, 29, false},  // 0
    {12, 27, false},  // minus
    {13, 24, false},  // equal
    {14, 51, false},  // Backspace: the backward Delete key
    // Q row.
    {15, 48, false},  // Tab
    {16, 12, false},  // Q
    {17, 13, false},  // W
    {18, 14, false},  // E
    {19, 15, false},  // R
    {20, 17, false},  // T
    {21, 16, false},  // Y
    {22, 32, false},  // U
    {23, 34, false},  // I
    {24, 31, false},  // O
    {25, 35, false},  // P
    {26, 33, false},  // left brace
    {27, 30, false},  // right brace
    {43, 42, false},  // backslash
    // A row.
    {58, 57, true},   // Caps Lock
    {30, 0, false},   // A
    {31, 1, false},   // S
    {32, 2, false},   // D
    {33, 3, false},   // F
    {34, 5, false},   // G
    {35, 4, false},   // H
    {36, 38, false},  // J
    {37, 40, false},  // K
    {38, 37, false},  // L
    {39, 41, false},  // semicolon
    {40, 39, false},  // apostrophe
    {28, 36, false},  // Enter: Return
    // Z row.
    {42, 56, true},   // left Shift
    {86, 10, false},  // the ISO key beside left Shift: section
    {44, 6, false},   // Z
    {45, 7, false},   // X
    {46, 8, false},   // C
    {47, 9, false},   // V
    {48, 11, false},  // B
    {49, 45, false},  // N
    {50, 46, false},  // M
    {51, 43, false},  // comma
    {52, 47, false},  // dot
    {53, 44, false},  // slash
    {54, 60, true},   // right Shift
    // Bottom row.
    {29, 59, true},     // left Control
    {125, 55, true},    // left Super: Command
    {56, 58, true},     // left Alt: Option
    {57, 49, false},    // Space
    {100, 61, true},    // right Alt (AltGr): right Option
    {126, 54, true},    // right Super: right Command
    {127, 110, false},  // Compose/Menu: contextual menu
    {97, 62, true},     // right Control
    // Escape and the function keys.
    {1, 53, false},    // Escape
    {59, 122, false},  // F1
    {60, 120, false},  // F2
    {61, 99, false},   // F3
    {62, 118, false},  // F4
    {63, 96, false},   // F5
    {64, 97, false},   // F6
    {65, 98, false},   // F7
    {66, 100, false},  // F8
    {67, 101, false},  // F9
    {68, 109, false},  // F10
    {87, 103, false},  // F11
    {88, 111, false},  // F12
    // Navigation block.
    {110, 114, false},  // Insert: Help
    {102, 115, false},  // Home
    {104, 116, false},  // Page Up
    {111, 117, false},  // Delete: forward Delete
    {107, 119, false},  // End
    {109, 121, false},  // Page Down
    {105, 123, false},  // Left
    {106, 124, false},  // Right
    {108, 125, false},  // Down
    {103, 126, false},  // Up
    // Keypad.
    {69, 71, true},    // Num Lock: keypad Clear's position, but a lock key
    {98, 75, false},   // keypad slash
    {55, 67, false},   // keypad asterisk
    {74, 78, false},   // keypad minus
    {78, 69, false},   // keypad plus
    {96, 76, false},   // keypad Enter
    {117, 81, false},  // keypad equal
    {83, 65, false},   // keypad dot
    {82, 82, false},   // keypad 0
    {79, 83, false},   // keypad 1
    {80, 84, false},   // keypad 2
    {81, 85, false},   // keypad 3
    {75, 86, false},   // keypad 4
    {76, 87, false},   // keypad 5
    {77, 88, false},   // keypad 6
    {71, 89, false},   // keypad 7
    {72, 91, false},   // keypad 8
    {73, 92, false},   // keypad 9
    // Volume keys.
    {113, 74, false},  // Mute
    {114, 73, false},  // Volume Down
    {115, 72, false},  // Volume Up
}};

constexpr const KeyPosition* byEvdev(std::uint32_t evdev) {
  for (const KeyPosition& key : kPositions) {
    if (key.evdev == evdev) return &key;
  }
  return nullptr;
}

constexpr bool tableIsOneToOne() {
  for (std::size_t i = 0; i < kPositions.size(); ++i) {
    for (std::size_t j = i + 1; j < kPositions.size(); ++j) {
      if (kPositions[i].evdev == kPositions[j].evdev || kPositions[i].mac == kPositions[j].mac) {
        return false;
      }
    }
  }
  return true;
}
static_assert(tableIsOneToOne(), "each evdev code and each macOS key code appears once");

}  // namespace

std::optional<std::uint16_t> macKeyCode(std::uint32_t evdevCode) {
  if (const KeyPosition* key = byEvdev(evdevCode)) return key->mac;
  return std::nullopt;
}

std::optional<std::uint32_t> evdevKeyCode(std::uint16_t macCode) {
  for (const KeyPosition& key : kPositions) {
    if (key.mac == macCode) return key.evdev;
  }
  return std::nullopt;
}

bool isModifierKey(std::uint32_t evdevCode) {
  const KeyPosition* key = byEvdev(evdevCode);
  return key != nullptr && key->modifier;
}

bool carriesFunctionFlag(std::uint16_t macCode) {
  switch (macCode) {
    case 122:
    case 120:
    case 99:
    case 118:
    case 96:
    case 97:  // F1-F6
    case 98:
    case 100:
    case 101:
    case 109:
    case 103:
    case 111:  // F7-F12
    case 114:
    case 115:
    case 116:
    case 117:
    case 119:
    case 121:  // Help .. Page Down
    case 123:
    case 124:
    case 125:
    case 126:  // arrows
      return true;
    default:
      return false;
  }
}

std::uint64_t modifierFlags(std::uint32_t state, std::uint16_t macCode) {
  std::uint64_t flags = 0;
  if (state & StateBit::kShift) flags |= ModifierFlag::kShift;
  if (state & StateBit::kLock) flags |= ModifierFlag::kCapsLock;
  if (state & StateBit::kControl) flags |= ModifierFlag::kControl;
  if (state & StateBit::kMod1) flags |= ModifierFlag::kOption;
  if (state & (StateBit::kMod4 | StateBit::kSuper)) flags |= ModifierFlag::kCommand;
  if (carriesFunctionFlag(macCode)) flags |= ModifierFlag::kFunction;
  return flags;
}

std::uint32_t keyState(std::uint64_t flags) {
  std::uint32_t state = 0;
  if (flags & ModifierFlag::kShift) state |= StateBit::kShift;
  if (flags & ModifierFlag::kCapsLock) state |= StateBit::kLock;
  if (flags & ModifierFlag::kControl) state |= StateBit::kControl;
  if (flags & ModifierFlag::kOption) state |= StateBit::kMod1;
  if (flags & ModifierFlag::kCommand) state |= StateBit::kSuper | StateBit::kMod4;
  return state;
}

KeyEvent translateKeyEvent(std::uint32_t evdevCode, std::uint32_t state) {
  const std::uint16_t code = macKeyCode(evdevCode).value_or(kUnmappedKeyCode);
  EventType type = EventType::keyDown;
  if (state & StateBit::kRelease) {
    type = EventType::keyUp;
  } else if (isModifierKey(evdevCode)) {
    type = EventType::flagsChanged;
  }
  return KeyEvent{type, modifierFlags(state, code), code};
}

}  // namespace ruvelo::evdev
