#pragma once
// The IBus component description of an installed input-method bundle, the IBUS_COMPONENT_PATH value
// that lets IBus find it, and the desktop entry that lets the input method find the setup app.
// Thread-safety: pure functions; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "property_list.h"

namespace ruvelo::setup {

// The parts of a component description that come from the bundle's Info.plist.
struct ComponentInfo {
  std::string componentName;  // the engine process's bus name
  std::string engineName;     // the IBus engine (the input source's id)
  std::string language;
  std::string displayName;
  std::string version;
  std::string homepage;
  std::filesystem::path program;  // the bundle's program, started with --ibus
};

// Reads the component info of the bundle at root from its information dictionary, with the input
// method's defaults for missing keys.
ComponentInfo componentInfoFor(const std::filesystem::path& root, const PlistDict& info);

// The component XML. The exec line quotes the program's path so that folders with spaces (such as
// "Input Methods") survive the daemon's argument splitting.
std::string componentXml(const ComponentInfo& component);

// IBUS_COMPONENT_PATH: the folders already in effect (the inherited value, or the system folder when
// there is none) with the user's folder added once at the end.
std::string componentPathValue(std::string_view inherited, const std::filesystem::path& system,
                               const std::filesystem::path& user);

// The environment.d entry that sets IBUS_COMPONENT_PATH for the user's next session.
std::string environmentEntry(const std::string& componentPath);

// Why no desktop entry can start program (its path is not UTF-8, which a key file cannot hold, or
// holds a %, which GLib cannot start); empty when one can.
std::string desktopEntryProblem(const std::filesystem::path& program);

// A desktop entry with the setup app's name and icon that starts program, written by GLib's key
// file writer; nullopt when desktopEntryProblem names a reason.
std::optional<std::string> desktopEntry(const std::filesystem::path& program);

// Quotes one argument of a desktop entry's Exec key (before the key file's own escaping).
std::string desktopExecArgument(std::string_view argument);

}  // namespace ruvelo::setup
