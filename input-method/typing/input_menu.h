#pragma once
// The input method's menu as plain data; the IBus adapter shows it as engine properties and sends
// the chosen action back through InputController::perform.
//
// Thread: any (plain values).

#include <cstdint>
#include <string>

namespace ruvelo {

enum class MenuAction : std::uint8_t {
  none,         // separators
  voiceTyping,  // InputController::voiceTyping
  openSetup,    // InputController::openSetup
  showLayout,   // InputController::showLayout
};

struct MenuItem {
  bool separator = false;
  std::string title;  // UTF-8
  MenuAction action = MenuAction::none;
  std::string keyEquivalent;                    // shown only; the chord arrives as a key event
  std::uint64_t keyEquivalentModifierMask = 0;  // modifier flag bits, 0 = none set

  static MenuItem makeSeparator() { return MenuItem{true, {}, MenuAction::none, {}, 0}; }

  bool operator==(const MenuItem&) const = default;
};

}  // namespace ruvelo
