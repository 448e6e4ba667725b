#include "ibus_input_source_registry.h"

#include <ibus.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "component_file.h"
#include "disk_bundles.h"
#include "translated_reason.h"

namespace ruvelo::setup {
namespace {

namespace fs = std::filesystem;

// Writes a whole file through a temporary sibling, so a reader never sees half of it.
std::string writeWholeFile(const fs::path& file, const std::string& text) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error)
    return filled(translated("cannot create %s: %s"),
                  {file.parent_path().string(), translatedReason(error)});
  fs::path temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      fs::remove(temporary, error);
      return filled(translated("cannot write %s"), {file.string()});
    }
  }
  fs::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return filled(translated("cannot write %s: %s"), {file.string(), translatedReason(error)});
  }
  return {};
}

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
  g_list_free(list);
  g_object_unref(component);
  return engines;
}

// How many of engines the daemon offers.
std::size_t offeredCount(IBusBus* bus, const std::vector<std::string>& engines) {
  if (engines.empty()) return 0;
  std::vector<const gchar*> names;
  for (const std::string& engine : engines) names.push_back(engine.c_str());
  names.push_back(nullptr);
  IBusEngineDesc** known = ibus_bus_get_engines_by_names(bus, names.data());
  std::size_t count = 0;
  for (IBusEngineDesc** it = known; it && *it; ++it) {
    ++count;
    g_object_unref(*it);
  }
  g_free(known);
  return count;
}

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

IBusInputSourceRegistry::IBusInputSourceRegistry(IBusLocations locations)
    : locations_(std::move(locations)) {
  ibus_init();
}

IBusInputSourceRegistry::~IBusInputSourceRegistry() {
  if (bus_ != nullptr) g_object_unref(bus_);
}

IBusBus* IBusInputSourceRegistry::bus() const {
  if (bus_ == nullptr) bus_ = ibus_bus_new();
  return ibus_bus_is_connected(bus_) ? bus_ : nullptr;
}

IBusBus* IBusInputSourceRegistry::reconnect() const {
  // libibus shares one connection object per process; dropping ours lets a new one find the
  // daemon that runs now.
  if (bus_ != nullptr) g_object_unref(bus_);
  bus_ = nullptr;
  return bus();
}

std::string IBusInputSourceRegistry::componentPath() const {
  return componentPathValue(locations_.inheritedComponentPath, locations_.systemComponents,
                            locations_.userComponents);
}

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
  if (!identifier || identifier->empty() || identifier->find('/') != std::string::npos) {
    return {kBundleUnreadable, bundle.string() + " has no usable CFBundleIdentifier"};
  }

  ComponentInfo component = componentInfoFor(bundle, *info);
  fs::path componentFile = locations_.userComponents / (*identifier + ".xml");
  if (std::string problem = writeWholeFile(componentFile, componentXml(component));
      !problem.empty()) {
    return {kComponentNotWritten, problem};
  }

  if (std::string problem =
          writeWholeFile(locations_.environmentFile, environmentEntry(componentPath()));
      !problem.empty()) {
    return {kEnvironmentNotWritten, problem};
  }

  if (std::string problem = refreshDaemon({component.engineName}, true); !problem.empty()) {
    return {kDaemonNotRefreshed, problem};
  }
  return {};
}

bool IBusInputSourceRegistry::providesSystemWide(const std::string& bundleID) const {
  if (bundleID.empty() || bundleID.find('/') != std::string::npos) return false;
  return !enginesOf(locations_.systemComponents / (bundleID + ".xml")).empty();
}

RegistrationResult IBusInputSourceRegistry::offerSystemSources(const std::string& bundleID) {
  if (bundleID.empty() || bundleID.find('/') != std::string::npos) return {};
  const std::vector<std::string> engines =
      enginesOf(locations_.systemComponents / (bundleID + ".xml"));
  if (std::string problem = refreshDaemon(engines, true); !problem.empty()) {
    return {kDaemonNotRefreshed, problem};
  }
  return {};
}

RegistrationResult IBusInputSourceRegistry::unregisterBundle(const std::string& bundleID) {
  if (bundleID.empty() || bundleID.find('/') != std::string::npos) return {};
  const fs::path componentFile = locations_.userComponents / (bundleID + ".xml");
  // The engines only this user's component offers: a system component keeps offering its own.
  std::vector<std::string> engines = enginesOf(componentFile);
  const std::vector<std::string> packaged =
      enginesOf(locations_.systemComponents / (bundleID + ".xml"));
  const bool shadowedPackage = std::any_of(engines.begin(), engines.end(), [&](const auto& engine) {
    return std::find(packaged.begin(), packaged.end(), engine) != packaged.end();
  });
  std::erase_if(engines, [&](const std::string& engine) {
    return std::find(packaged.begin(), packaged.end(), engine) != packaged.end();
  });

  std::error_code error;
  fs::remove(componentFile, error);
  if (error) {
    return {kComponentNotRemoved, filled(translated("cannot remove %s: %s"),
                                         {componentFile.string(), translatedReason(error)})};
  }
  fs::remove(locations_.environmentFile, error);
  if (error) {
    return {kEnvironmentNotRemoved,
            filled(translated("cannot remove %s: %s"),
                   {locations_.environmentFile.string(), translatedReason(error)})};
  }
  if (std::string problem = refreshDaemon(engines, false); !problem.empty()) {
    return {kDaemonNotRefreshed, problem};
  }
  // The running daemon may still start the removed copy for an engine the system's component
  // offers under the same name: it reads the folders again and runs the system's copy.
  if (shadowedPackage && engines.empty()) {
    if (IBusBus* connection = bus()) {
      if (std::string problem = restartDaemon(connection, packaged, true); !problem.empty()) {
        return {kDaemonNotRefreshed, problem};
      }
    }
  }
  return {};
}

ServingState IBusInputSourceRegistry::servingState(const std::vector<InputSource>& sources) const {
  IBusBus* connection = reconnect();
  if (connection == nullptr) return ServingState::notRunning;
  std::vector<std::string> engines;
  for (const InputSource& source : sources) engines.push_back(source.id);
  return offeredCount(connection, engines) > 0 ? ServingState::serving : ServingState::notOffering;
}

std::string IBusInputSourceRegistry::refreshDaemon(const std::vector<std::string>& engines,
                                                   bool offered) const {
  IBusBus* connection = bus();
  // No daemon: the next one reads the component folders as they are now.
  if (connection == nullptr || engines.empty()) return {};
  const std::size_t count = offeredCount(connection, engines);
  if (offered ? count == engines.size() : count == 0) return {};
  return restartDaemon(connection, engines, offered);
}

std::string IBusInputSourceRegistry::restartDaemon(IBusBus* connection,
                                                   const std::vector<std::string>& engines,
                                                   bool offered) const {
  // The daemon reads components only when it starts: write its registry cache from the folders as
  // they are now, with the user's folder included (a daemon that uses its cache then sees the
  // change even when its own IBUS_COMPONENT_PATH predates the environment entry), then restart it.
  IBusRegistry* registry = ibus_registry_new();
  for (const std::string& folder : splitPath(componentPath())) {
    ibus_registry_load_in_dir(registry, folder.c_str());
  }
  gboolean saved = ibus_registry_save_cache(registry, TRUE);
  g_object_unref(registry);
  if (!saved) return translated("cannot write the IBus registry cache");
  if (!ibus_bus_exit(connection, TRUE))
    return translated("the IBus daemon did not accept the restart");
  // Until the old daemon has gone, its answers (none, while it shuts down) say nothing.
  GDBusConnection* old = ibus_bus_get_connection(connection);
  for (int attempt = 0; attempt < 250 && old != nullptr && !g_dbus_connection_is_closed(old);
       ++attempt) {
    g_usleep(20 * 1000);
  }
  waitForDaemon(engines, offered);
  return {};
}

void IBusInputSourceRegistry::waitForDaemon(const std::vector<std::string>& engines,
                                            bool offered) const {
  // The restarted daemon takes a moment to come back; selecting the engine right after needs it.
  constexpr int kAttempts = 50;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    g_usleep(100 * 1000);
    IBusBus* connection = reconnect();
    if (connection == nullptr) continue;
    const std::size_t count = offeredCount(connection, engines);
    if (offered ? count > 0 : count == 0) return;
  }
}

void IBusInputSourceRegistry::enable(const InputSource& source) { settings_.add(source.id); }

void IBusInputSourceRegistry::select(const InputSource& source) {
  IBusBus* connection = bus();
  if (connection == nullptr) return;
  // Sent without waiting for the answer (the daemon starts the engine's program before it
  // answers), and without a reply handler: a pending libibus call would keep the process's shared
  // connection object alive, stale, after a later daemon restart.
  GDBusConnection* dbus = ibus_bus_get_connection(connection);
  g_dbus_connection_call(dbus, IBUS_SERVICE_IBUS, IBUS_PATH_IBUS, IBUS_INTERFACE_IBUS,
                         "SetGlobalEngine", g_variant_new("(s)", source.id.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  g_dbus_connection_flush_sync(dbus, nullptr, nullptr);
}

void IBusInputSourceRegistry::disable(const InputSource& source) { settings_.remove(source.id); }

}  // namespace ruvelo::setup
