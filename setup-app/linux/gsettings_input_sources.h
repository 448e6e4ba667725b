#pragma once
// The two lists of enabled input sources a Linux desktop keeps in GSettings: IBus's preload engines
// (org.freedesktop.ibus.general) and GNOME's input sources (org.gnome.desktop.input-sources, entries
// ('ibus', engine)). A list whose schema is not installed is skipped. GNOME's list, when empty,
// means the system's keyboard layout: adding to it writes that layout first, so the user keeps it.
// Thread-safety: main thread only.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system_keyboard_layout.h"

namespace ruvelo::setup {

class InputSourceSettings {
 public:
  // systemLayouts: the system's keyboard layout as GNOME "xkb" source ids.
  explicit InputSourceSettings(
      std::function<std::vector<std::string>()> systemLayouts = systemKeyboardLayouts)
      : systemLayouts_(std::move(systemLayouts)) {}

  // True when the engine is in either list; nullopt when neither schema is installed.
  std::optional<bool> contains(const std::string& engine) const;
  // Appends the engine to every list that lacks it, keeping the other entries and their order.
  void add(const std::string& engine);
  // Removes the engine from every list, and from GNOME's most recently used sources.
  void remove(const std::string& engine);

  // The lists as they are now (empty when the schema is missing), for tests and status output.
  static std::vector<std::string> preloadEngines();
  static std::vector<std::string> gnomeIBusSources();
  static std::vector<std::pair<std::string, std::string>> gnomeSources();
  static std::vector<std::pair<std::string, std::string>> gnomeRecentSources();
  static bool hasGnomeSchema();
  static bool hasIBusSchema();

  // The engine a list starts from when IBus's preload list is empty: IBus then offers the US layout.
  static constexpr const char* kIBusDefaultEngine = "xkb:us::eng";

 private:
  std::function<std::vector<std::string>()> systemLayouts_;
};

}  // namespace ruvelo::setup
