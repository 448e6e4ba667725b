#pragma once
// The user's texts in Linux words: keys written as Linux desktops write them ("Alt+V",
// "Super+Space"), the input-source switch shortcut this user has configured, "the input menu in
// the top bar" on GNOME and "the IBus menu in the panel" elsewhere (fcitx5's menu and its
// configuration when fcitx5 serves Ruvelo), and Linux settings paths.
// Lone combining marks are written on U+25CC DOTTED CIRCLE so that they render as marks.
//
// Thread-safety: linuxTexts is a pure function; currentLinuxDesktop reads the environment and
// GSettings and is meant for start-up on the main thread.

#include <string>
#include <vector>

#include "user_texts.h"

namespace ruvelo {

// What the texts depend on.
struct LinuxDesktopFacts {
  bool gnome = false;                   // GNOME Shell: its top bar holds the input menu
  std::vector<std::string> switchKeys;  // the configured switch shortcuts, as "Super+Space"
  bool fcitx5 = false;                  // fcitx5 serves Ruvelo (IBus otherwise)
};

UserTexts linuxTexts(const LinuxDesktopFacts& desktop);

// The running desktop: GNOME when XDG_CURRENT_DESKTOP names it; the configured switch shortcuts of
// the framework (fcitx5's trigger keys, else GNOME's or IBus's).
LinuxDesktopFacts currentLinuxDesktop(bool fcitx5 = false);

// The table for the running desktop.
inline UserTexts linuxUserTexts(bool fcitx5 = false) {
  return linuxTexts(currentLinuxDesktop(fcitx5));
}

// Whether an XDG_CURRENT_DESKTOP value (a colon-separated list such as "ubuntu:GNOME") names GNOME.
bool namesGnome(const std::string& currentDesktops);

}  // namespace ruvelo
