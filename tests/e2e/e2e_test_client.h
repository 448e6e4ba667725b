#pragma once
// What the end-to-end test clients (through IBus and through fcitx5) share: keys given like
// ruvelo-cli's, the modifier keys a typist holds for them, the hex of the trace lines, and running
// the default GLib main context.
//
// Thread: the thread that runs the default GLib main context.

#include <xkbcommon/xkbcommon-keysyms.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "key_event.h"

namespace ruvelo::e2e {

// A key given like ruvelo-cli's: "[mod+]...CODE", CODE a macOS virtual key code, mod one of
// shift caps ctrl opt cmd fn. Throws std::invalid_argument for anything else.
struct ParsedKey {
  std::uint64_t flags = 0;
  std::uint16_t code = 0;
};
ParsedKey parseKey(const std::string& token);

// Calls `press` with each space-separated key in turn.
void forEachKey(const std::string& keys, const std::function<void(const std::string&)>& press);

// The modifier keys a typist holds for the flags, in the order they go down: evdev code and X key
// symbol (IBus's key values are the same symbols).
struct HeldModifier {
  std::uint64_t flag;
  std::uint32_t evdev;
  std::uint32_t keysym;
};
inline constexpr HeldModifier kHeldModifiers[] = {
    {ModifierFlag::kShift, 42, XKB_KEY_Shift_L},
    {ModifierFlag::kControl, 29, XKB_KEY_Control_L},
    {ModifierFlag::kOption, 56, XKB_KEY_Alt_L},
    {ModifierFlag::kCommand, 125, XKB_KEY_Super_L},
};

// The scalars of UTF-8 text (empty for null).
std::u32string scalarsOfUtf8(const char* utf8);

// Upper-case hex of each scalar, at least four digits, space separated.
std::string hexScalars(const std::u32string& text);

// On IBus a commit does not replace the preedit by itself, so the engine clears a preedit that is
// still showing just before it commits. That clear is the same client-visible step as a commit that
// replaces marked text, so it is folded into the commit before comparing with the controller's
// calls.
std::vector<std::string> foldPreeditClears(const std::vector<std::string>& lines);

// Handles everything already delivered to the default main context.
void drainMainContext();
// Runs the default main context until `done` holds or the timeout passes; returns `done()`.
bool runMainContextUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace ruvelo::e2e
