#pragma once
// The shortcuts that switch input sources, as this user configured them, read through GSettings:
// GNOME's org.gnome.desktop.wm.keybindings switch-input-source on GNOME (GNOME Shell switches
// there, and IBus's own hotkey is not used), IBus's org.freedesktop.ibus.general.hotkey triggers
// elsewhere or when GNOME's schema is not installed. Each is written the way Linux desktops show
// keys: "<Super>space" becomes "Super+Space".
//
// Thread-safety: any thread; each call reads the settings afresh.

#include <gio/gio.h>

#include <string>
#include <string_view>
#include <vector>

namespace ruvelo {

// The configured shortcuts, formatted, in the settings' order, without those that name no
// ordinary key (such as XF86Keyboard). Empty when none is set or neither schema is installed.
std::vector<std::string> switchShortcuts(bool gnome);

// The same from the given schemas and settings backend (null backend: the default one).
std::vector<std::string> switchShortcuts(bool gnome, GSettingsSchemaSource* schemas,
                                         GSettingsBackend* backend);

// fcitx5's trigger keys (its config's [Hotkey/TriggerKeys], keys such as "Control+space"), as key
// labels; without that section (fcitx5's defaults) Ctrl+Space. Zenkaku_Hankaku and Hangul, which
// fcitx5 adds for Japanese and Korean keyboards, are left out.
std::vector<std::string> fcitx5SwitchShortcuts(std::string_view configText);
// The same from XDG config home / fcitx5 / config.
std::vector<std::string> fcitx5SwitchShortcuts();

// A GTK accelerator string written as a key label: "<Super>space" -> "Super+Space",
// "<Primary><Shift>a" -> "Ctrl+Shift+A", "<Alt>Shift_L" -> "Alt+Shift". Empty for an empty or
// malformed accelerator and for the XF86 multimedia keys.
std::string keyLabel(std::string_view accelerator);

}  // namespace ruvelo
