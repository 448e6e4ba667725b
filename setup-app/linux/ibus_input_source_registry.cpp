/*
 * Installs a bundle's input-method component for IBus and answers which engines a bundle provides.
 * registerBundle works in a fixed order (component file, environment entry, then refreshDaemon)
 * and stops at the first failure with that step's status; what earlier steps wrote stays. The
 * daemon calls share one connection, bus_, which bus() opens on first use, while enable and
 * disable go only to settings_.
 */
#include "ibus_input_source_registry.h"

#include <ibus.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "component_file.h"
#include "disk_bundles.h"

#ifndef RUVELO_IBUS_SYSTEM_COMPONENTS
#define RUVELO_IBUS_SYSTEM_COMPONENTS "/usr/share/ibus/component"
#endif

namespace ruvelo::setup {
namespace {

namespace fs = std::filesystem;

// Writes a whole file through a temporary sibling, so a reader never sees half of it.
std::string writeWholeFile(const fs::path& file, const std::string& text) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return "cannot create " + file.parent_path().string() + ": " + error.message();
  // The temporary lies in the same folder, "x.xml.tmp" for "x.xml", so the rename below stays on
  // one file system and swaps the old file for the new in one step.
  fs::path temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so the test below also catches a write that fails only at the
    // end, as on a full disk.
    out.close();
    if (!out) {
      fs::remove(temporary, error);
      return "cannot write " + file.string();
    }
  }
  fs::rename(temporary, file, error);
  if (error) {
    // A code of its own, so the clean-up does not overwrite the rename's error before the message
    // is built.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return "cannot write " + file.string() + ": " + error.message();
  }
  return {};
}

// Reads the engine names from one component file. A missing or unparsable file gives an empty
// list, not an error, so sources can try both folders without checking first.
std::vector<std::string> enginesOf(const fs::path& componentFile) {
  std::vector<std::string> engines;
  std::error_code error;
  if (!fs::is_regular_file(componentFile, error)) return engines;
  IBusComponent* component = ibus_component_new_from_file(componentFile.c_str());
  if (component == nullptr) return engines;
  GList* list = ibus_component_get_engines(component);
  for (GList* it = list; it != nullptr; it = it->next) {
    engines.emplace_back(ibus_engine_desc_get_name(IBUS_ENGINE_DESC(it->data)));
  }
  // Frees only the list's cells: the engine descriptions belong to the component, so the names are
  // copied before it is released.
  g_list_free(list);
  g_object_unref(component);
  return engines;
}

// Splits at colons and drops empty parts: "/a::/b" gives "/a" and "/b", and an empty value gives
// no folders. The last part has no colon after it, so its end is the string's size, and the next
// start, one past that, ends the loop.
std::vector<std::string> splitPath(const std::string& value) {
  std::vector<std::string> folders;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find(':', start);
    if (end == std::string::npos) end = value.size();
    if (end > start) folders.push_back(value.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

}  // namespace

IBusLocations IBusLocations::forCurrentUser() {
  IBusLocations locations;
  locations.userComponents = fs::path(g_get_user_data_dir()) / "ibus" / "component";
  locations.systemComponents = RUVELO_IBUS_SYSTEM_COMPONENTS;
  locations.environmentFile =
      fs::path(g_get_user_config_dir()) / "environment.d" / "60-ruvelo-ibus.conf";
  if (const char* inherited = std::getenv("IBUS_COMPONENT_PATH")) {
    locations.inheritedComponentPath = inherited;
  }
  return locations;
}

IBusInputSourceRegistry::IBusInputSourceRegistry(IBusLocations locations)
    : locations_(std::move(locations)) {
  ibus_init();
}

IBusInputSourceRegistry::~IBusInputSourceRegistry() {
  if (bus_ != nullptr) g_object_unref(bus_);
}

// The object is kept even while unconnected, so null here means no daemon answers, not that bus_
// is null. It is mutable because const methods open it too.
IBusBus* IBusInputSourceRegistry::bus() const {
  if (bus_ == nullptr) bus_ = ibus_bus_new();
  return ibus_bus_is_connected(bus_) ? bus_ : nullptr;
}

// The user's folder comes first, so an engine described in both folders is listed once, at its
// place among the user's engines.
std::vector<InputSource> IBusInputSourceRegistry::sources(const std::string& bundleID) const {
  std::vector<InputSource> sources;
  for (const fs::path& folder : {locations_.userComponents, locations_.systemComponents}) {
    for (const std::string& engine : enginesOf(folder / (bundleID + ".xml"))) {
      InputSource source{engine};
      if (std::find(sources.begin(), sources.end(), source) == sources.end()) {
        sources.push_back(source);
      }
    }
  }
  return sources;
}

std::optional<bool> IBusInputSourceRegistry::isEnabled(const InputSource& source) const {
  return settings_.contains(source.id);
}

RegistrationResult IBusInputSourceRegistry::registerBundle(const fs::path& bundle) {
  std::optional<PlistDict> info = DiskBundles().info(bundle);
  if (!info) return {kBundleUnreadable, bundle.string() + " is not a readable bundle"};
  std::optional<std::string> identifier = stringValue(*info, "CFBundleIdentifier");
  // The identifier becomes a file name below. One with a slash, such as "a/b", would name a file
  // in another folder, so it is refused before anything is written.
  if (!identifier || identifier->empty() || identifier->find('/') != std::string::npos) {
    return {kBundleUnreadable, bundle.string() + " has no usable CFBundleIdentifier"};
  }

  ComponentInfo component = componentInfoFor(bundle, *info);
  fs::path componentFile = locations_.userComponents / (*identifier + ".xml");
  if (std::string problem = writeWholeFile(componentFile, componentXml(component));
      !problem.empty()) {
    return {kComponentNotWritten, problem};
  }

  // The same value goes into the environment file and to refreshDaemon, so the cache written for
  // the running daemon covers the folders the next session is told to search.
  const std::string componentPath =
      componentPathValue(locations_.inheritedComponentPath, locations_.systemComponents,
                         locations_.userComponents);
  if (std::string problem =
          writeWholeFile(locations_.environmentFile, environmentEntry(componentPath));
      !problem.empty()) {
    return {kEnvironmentNotWritten, problem};
  }

  if (std::string problem = refreshDaemon({component.engineName}, componentPath);
      !problem.empty()) {
    return {kDaemonNotRefreshed, problem};
  }
  return {};
}

std::string IBusInputSourceRegistry::refreshDaemon(const std::vector<std::string>& engines,
                                                   const std::string& componentPath) const {
  IBusBus* connection = bus();
  // No daemon: the next one reads the component through IBUS_COMPONENT_PATH.
  if (connection == nullptr) return {};

  std::vector<const gchar*> names;
  // These pointers borrow from engines, which must stay unchanged until the query returns. The
  // list ends with a null, as IBus expects.
  for (const std::string& engine : engines) names.push_back(engine.c_str());
  names.push_back(nullptr);
  IBusEngineDesc** known = ibus_bus_get_engines_by_names(connection, names.data());
  std::size_t knownCount = 0;
  // The caller owns both the array and its elements, so each description is released while it is
  // counted.
  for (IBusEngineDesc** it = known; it && *it; ++it) {
    ++knownCount;
    g_object_unref(*it);
  }
  g_free(known);
  // With one engine asked for, a count of 1 means the daemon already has it and is not restarted;
  // a count of 0 leads to the restart below.
  if (knownCount == engines.size()) return {};

  // The daemon reads components only when it starts: write its registry cache with the user's
  // folder included (a daemon that uses its cache then finds the engine even when its own
  // IBUS_COMPONENT_PATH predates the environment entry), then restart it.
  IBusRegistry* registry = ibus_registry_new();
  for (const std::string& folder : splitPath(componentPath)) {
    ibus_registry_load_in_dir(registry, folder.c_str());
  }
  // TRUE selects the user's cache rather than the system's. It must be saved before the restart,
  // since the daemon reads it as it starts.
  gboolean saved = ibus_registry_save_cache(registry, TRUE);
  g_object_unref(registry);
  if (!saved) return "cannot write the IBus registry cache";
  if (!ibus_bus_exit(connection, TRUE)) return "the IBus daemon did not accept the restart";
  // Running out of attempts is not reported, so registration succeeds even if the engine has not
  // shown up by then.
  waitForDaemon(engines.front());
  return {};
}

void IBusInputSourceRegistry::waitForDaemon(const std::string& engine) const {
  // The restarted daemon takes a moment to come back; selecting the engine right after needs it.
  constexpr int kAttempts = 50;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // The sleeps add up to at most 50 x 100 ms = 5 seconds, and they block the calling thread.
    g_usleep(100 * 1000);
    g_object_unref(bus_);
    // The old connection belongs to the daemon that exited, so each attempt starts anew. An
    // unconnected object stays in bus_ for the next attempt to release, and the last one is kept
    // for later bus() calls.
    bus_ = ibus_bus_new();
    if (!ibus_bus_is_connected(bus_)) continue;
    const gchar* names[] = {engine.c_str(), nullptr};
    IBusEngineDesc** known = ibus_bus_get_engines_by_names(bus_, names);
    bool found = known != nullptr && known[0] != nullptr;
    for (IBusEngineDesc** it = known; it && *it; ++it) g_object_unref(*it);
    g_free(known);
    if (found) return;
  }
}

void IBusInputSourceRegistry::enable(const InputSource& source) { settings_.add(source.id); }

void IBusInputSourceRegistry::select(const InputSource& source) {
  IBusBus* connection = bus();
  if (connection == nullptr) return;
  // Not waited for: the daemon starts the engine's program before it answers.
  ibus_bus_set_global_engine_async(connection, source.id.c_str(), -1, nullptr, nullptr, nullptr);
  // The asynchronous call only queues its message; flushing sends it before returning, even if the
  // program quits or its main loop does not run again soon.
  g_dbus_connection_flush_sync(ibus_bus_get_connection(connection), nullptr, nullptr);
}

void IBusInputSourceRegistry::disable(const InputSource& source) { settings_.remove(source.id); }

}  // namespace ruvelo::setup
