#pragma once
// fcitx5's profile (~/.config/fcitx5/profile): its input-method groups, each a section
// [Groups/N] (Name, Default Layout, DefaultIM) with its items in [Groups/N/Items/M] (Name, Layout),
// numbered from 0 without gaps, and [GroupOrder] whose first entry is the current group. Edited
// while fcitx5 is not running (a running fcitx5 writes its own state over it); read and written
// with GLib's key file parser, which keeps the comments and every other section and key as they
// were. A text the parser refuses is malformed: nothing is edited then, and the file stays as it
// is.
// Thread-safety: pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace ruvelo::setup {

// The profile with item added at the end of the current group (GroupOrder's first group, else
// the first group) and made the group's default input method, the group's other items and their
// order unchanged; an item already in the group stays where it is. A group without items first
// gets the keyboard of layout ("keyboard-us"); an empty text becomes a profile with one group,
// "Default", holding that keyboard and item. nullopt when the text is malformed.
std::optional<std::string> profileWithItem(std::string_view text, const std::string& item,
                                           const std::string& layout);

// The profile without item in any group (the later items renumbered, a default input method that
// was item replaced by the group's last remaining one). nullopt when malformed.
std::optional<std::string> profileWithoutItem(std::string_view text, const std::string& item);

// Whether any group lists item; nullopt when malformed.
std::optional<bool> profileLists(std::string_view text, const std::string& item);

}  // namespace ruvelo::setup
