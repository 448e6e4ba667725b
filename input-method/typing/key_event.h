#pragma once
// A key event as the input controller reads it: macOS event type, modifier flag bits and virtual
// key code. The IBus adapter translates evdev codes and IBus modifier bits into these values.
//
// Thread: any (plain values).

#include <cstdint>

namespace ruvelo {

enum class EventType : std::uint8_t {
  keyDown = 10,
  keyUp = 11,
  flagsChanged = 12,
};

struct KeyEvent {
  EventType type = EventType::keyDown;
  std::uint64_t modifierFlags = 0;
  std::uint16_t keyCode = 0;
};

// Modifier flag bits of a key event.
namespace ModifierFlag {
inline constexpr std::uint64_t kCapsLock = 1u << 16;
inline constexpr std::uint64_t kShift = 1u << 17;
inline constexpr std::uint64_t kControl = 1u << 18;
inline constexpr std::uint64_t kOption = 1u << 19;
inline constexpr std::uint64_t kCommand = 1u << 20;
inline constexpr std::uint64_t kNumericPad = 1u << 21;
inline constexpr std::uint64_t kFunction = 1u << 23;

// The device-independent flags (the low 16 bits are device-dependent).
inline constexpr std::uint64_t kDeviceIndependentMask = 0xFFFF0000u;
inline constexpr std::uint64_t kControlOptionCommand = 0x1C0000u;
inline constexpr std::uint64_t kControlOptionCommandFunction = 0x9C0000u;
}  // namespace ModifierFlag

// Virtual key codes the controller and its callers name.
namespace KeyCode {
inline constexpr std::uint16_t kV = 9;
inline constexpr std::uint16_t kReturn = 36;
inline constexpr std::uint16_t kTab = 48;
inline constexpr std::uint16_t kSpace = 49;
inline constexpr std::uint16_t kDelete = 51;
inline constexpr std::uint16_t kEscape = 53;
inline constexpr std::uint16_t kKeypadEnter = 76;
}  // namespace KeyCode

}  // namespace ruvelo
