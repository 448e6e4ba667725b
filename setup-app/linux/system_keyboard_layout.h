#pragma once
// The system's keyboard layout, as GNOME input-source ids ("us", "de+neo"): from `localectl status`
// (X11 Layout and X11 Variant), else from /etc/default/keyboard (XKBLAYOUT and XKBVARIANT), else
// "us". GNOME's empty input-source list means this layout.
// Thread-safety: any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvelo::setup {

struct XkbLayout {
  std::string layouts;   // comma-separated, as XKB writes them
  std::string variants;  // comma-separated, one per layout (may be empty)
};

// The layout named by localectl's status output, or nullopt when it names none.
std::optional<XkbLayout> layoutFromLocalectl(std::string_view statusOutput);
// The layout set in an /etc/default/keyboard text, or nullopt when it sets none.
std::optional<XkbLayout> layoutFromDefaultKeyboard(std::string_view fileText);
// One GNOME "xkb" source id per layout: "layout" or "layout+variant".
std::vector<std::string> xkbSourceIds(const XkbLayout& layout);

// The system's layout as source ids; {"us"} when it cannot be read.
std::vector<std::string> systemKeyboardLayouts();

}  // namespace ruvelo::setup
