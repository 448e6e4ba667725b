#pragma once
// The input method's menu as the frameworks show it: one property per menu item, keyed by its
// action, with the item's title as the label and its key equivalent as the tooltip ("Alt+V": the
// Option key is Alt on these keyboards). Free of framework types so that it can be tested alone;
// the IBus engine turns the specs into an IBusPropList, the fcitx5 addon into status-area actions.
//
// Thread: any (pure functions).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input_controller.h"  // MenuItem, MenuAction

namespace ruvelo::menu {

struct PropertySpec {
  std::string key;  // property name; unique within one list
  bool separator = false;
  std::string label;    // UTF-8
  std::string tooltip;  // UTF-8, the key equivalent or empty

  bool operator==(const PropertySpec&) const = default;
};

std::vector<PropertySpec> menuProperties(const std::vector<MenuItem>& menu);

// The menu action of a property name, if it names one.
std::optional<MenuAction> actionForProperty(std::string_view key);

// "Alt+V" for "v" with Option, "Ctrl+Shift+X" and so on; empty without a key equivalent.
std::string keyEquivalentHint(const MenuItem& item);

}  // namespace ruvelo::menu
