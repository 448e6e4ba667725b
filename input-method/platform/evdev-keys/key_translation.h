#pragma once
// Key events as the Linux input-method frameworks deliver them (evdev key code and the X11 modifier
// state, which IBus and fcitx5 share) turned into the macOS key events the input controller reads,
// and back again for clients that send keys (the end-to-end tests). Key codes are positional: the key at the US "A" position is 0 whatever the layout.
//
// Thread: any. Pure functions over a table built at compile time.

#include <cstdint>
#include <optional>

#include "key_event.h"

namespace ruvelo::evdev {

// Modifier state bits: X11's masks, with IBus's (IBusModifierType) and fcitx5's (fcitx::KeyState)
// bits for Super and release. Mirrored here so that the translation can be used and tested without
// either framework's headers; each adapter checks them against its framework at compile time.
// fcitx5 reports a release apart from the state: its adapter adds kRelease.
namespace StateBit {
inline constexpr std::uint32_t kShift = 1u << 0;
inline constexpr std::uint32_t kLock = 1u << 1;
inline constexpr std::uint32_t kControl = 1u << 2;
inline constexpr std::uint32_t kMod1 = 1u << 3;  // Alt
inline constexpr std::uint32_t kMod2 = 1u << 4;  // NumLock
inline constexpr std::uint32_t kMod4 = 1u << 6;  // Super on most keymaps
inline constexpr std::uint32_t kMod5 = 1u << 7;  // AltGr (ISO_Level3_Shift)
inline constexpr std::uint32_t kSuper = 1u << 26;
inline constexpr std::uint32_t kRelease = 1u << 30;
}  // namespace StateBit

// The key code given to keys that have no macOS counterpart (media keys and the like). It is in no
// key table and named by no rule, so the controller commits its syllable and passes the key on.
inline constexpr std::uint16_t kUnmappedKeyCode = 0xFFFF;

// The macOS virtual key code at the position of an evdev key code, if the key has one.
std::optional<std::uint16_t> macKeyCode(std::uint32_t evdevCode);
// The evdev key code at the position of a macOS virtual key code, if the table has one.
std::optional<std::uint32_t> evdevKeyCode(std::uint16_t macCode);

// True for Shift, Control, Alt, Super, Caps Lock, AltGr and Num Lock keys: pressing one changes
// modifier state and types nothing (a macOS flags-changed event, never a key-down).
bool isModifierKey(std::uint32_t evdevCode);

// True for the keys macOS reports with the Function flag: arrows, Home, End, Page Up, Page Down,
// forward Delete, Help (Insert) and F1 to F12.
bool carriesFunctionFlag(std::uint16_t macCode);

// The macOS modifier flags for a state and the key's macOS code: Shift, Lock as Caps Lock,
// Control, Mod1 as Option, Mod4 or Super as Command, and Function for the keys above. NumLock,
// AltGr (Mod5) and the release bit play no part.
std::uint64_t modifierFlags(std::uint32_t state, std::uint16_t macCode);

// The state that produces the given macOS flags (Command as Super and Mod4); Function is
// implied by the key and has no state bit.
std::uint32_t keyState(std::uint64_t flags);

// The whole translation of one key event: releases and modifier keys are not key-down events;
// a key without a macOS counterpart is a key-down with kUnmappedKeyCode.
KeyEvent translateKeyEvent(std::uint32_t evdevCode, std::uint32_t state);

}  // namespace ruvelo::evdev
