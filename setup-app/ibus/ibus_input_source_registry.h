#pragma once
// The input-source registry on IBus. A bundle is registered by writing its component description,
// named after its bundle identifier, into the user's component folder; by an environment.d entry that
// puts that folder on IBUS_COMPONENT_PATH for the next session; and, when an IBus daemon is running
// and does not know the engine yet, by writing the daemon's registry cache and restarting it so it
// reads the new component now. Unregistering removes the component file and the environment.d entry
// and makes a running daemon that still offers the engine forget it the same way. The sources of a
// bundle identifier are the engines of its component files in the user's and the system's folder
// (a system component, a package's, is never touched); "enabled" and enable/disable use the
// input-source lists in GSettings; select makes the engine IBus's global engine.
// Thread-safety: main thread only.

#include <filesystem>
#include <string>

#include "gsettings_input_sources.h"
#include "ibus_locations.h"
#include "platform.h"

typedef struct _IBusBus IBusBus;

namespace ruvelo::setup {

class IBusInputSourceRegistry final : public InputSourceRegistry {
 public:
  // Registration statuses other than success.
  enum Status : int {
    kBundleUnreadable = 1,
    kComponentNotWritten = 2,
    kEnvironmentNotWritten = 3,
    kDaemonNotRefreshed = 4,
    kComponentNotRemoved = 5,
    kEnvironmentNotRemoved = 6,
  };

  explicit IBusInputSourceRegistry(IBusLocations locations);
  ~IBusInputSourceRegistry() override;
  IBusInputSourceRegistry(const IBusInputSourceRegistry&) = delete;
  IBusInputSourceRegistry& operator=(const IBusInputSourceRegistry&) = delete;

  std::vector<InputSource> sources(const std::string& bundleID) const override;
  std::optional<bool> isEnabled(const InputSource& source) const override;
  // True when IBus's system folder holds the bundle identifier's component (a package's).
  bool providesSystemWide(const std::string& bundleID) const override;
  RegistrationResult registerBundle(const std::filesystem::path& bundle) override;
  RegistrationResult offerSystemSources(const std::string& bundleID) override;
  void enable(const InputSource& source) override;
  void select(const InputSource& source) override;
  void disable(const InputSource& source) override;
  RegistrationResult unregisterBundle(const std::string& bundleID) override;
  // Serving when a daemon answers on this session and offers one of the sources' engines.
  ServingState servingState(const std::vector<InputSource>& sources) const override;

  const IBusLocations& locations() const { return locations_; }

 private:
  // The connection to the running daemon, or null when none is running.
  IBusBus* bus() const;
  // A new connection, for after the daemon may have restarted.
  IBusBus* reconnect() const;
  std::string componentPath() const;
  // Makes a running daemon read the component folders again (through its registry cache and a
  // restart) when it does not offer the engines as wanted: all of them (offered) or none.
  std::string refreshDaemon(const std::vector<std::string>& engines, bool offered) const;
  // Writes the daemon's registry cache from the component folders and restarts it, then waits
  // until it offers the engines (offered) or none of them.
  std::string restartDaemon(IBusBus* connection, const std::vector<std::string>& engines,
                            bool offered) const;
  void waitForDaemon(const std::vector<std::string>& engines, bool offered) const;

  IBusLocations locations_;
  InputSourceSettings settings_;
  mutable IBusBus* bus_ = nullptr;
};

}  // namespace ruvelo::setup
