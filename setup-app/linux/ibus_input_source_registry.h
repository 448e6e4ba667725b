#pragma once
// The input-source registry on IBus. A bundle is registered by writing its component description,
// named after its bundle identifier, into the user's component folder; by an environment.d entry that
// puts that folder on IBUS_COMPONENT_PATH for the next session; and, when an IBus daemon is running
// and does not know the engine yet, by writing the daemon's registry cache and restarting it so it
// reads the new component now. The sources of a bundle identifier are the engines of its component
// files in the user's and the system's folder; "enabled" and enable/disable use the input-source
// lists in GSettings; select makes the engine IBus's global engine.
// Thread-safety: main thread only.

#include <filesystem>
#include <string>

#include "gsettings_input_sources.h"
#include "platform.h"

typedef struct _IBusBus IBusBus;

namespace ruvelo::setup {

struct IBusLocations {
  std::filesystem::path userComponents;    // XDG data home / ibus / component
  std::filesystem::path systemComponents;  // the IBus package's component folder
  std::filesystem::path environmentFile;   // XDG config home / environment.d / 60-ruvelo-ibus.conf
  std::string inheritedComponentPath;      // IBUS_COMPONENT_PATH of this process, if set

  static IBusLocations forCurrentUser();
};

class IBusInputSourceRegistry final : public InputSourceRegistry {
 public:
  // Registration statuses other than success.
  enum Status : int {
    kBundleUnreadable = 1,
    kComponentNotWritten = 2,
    kEnvironmentNotWritten = 3,
    kDaemonNotRefreshed = 4,
  };

  explicit IBusInputSourceRegistry(IBusLocations locations);
  ~IBusInputSourceRegistry() override;
  IBusInputSourceRegistry(const IBusInputSourceRegistry&) = delete;
  IBusInputSourceRegistry& operator=(const IBusInputSourceRegistry&) = delete;

  std::vector<InputSource> sources(const std::string& bundleID) const override;
  std::optional<bool> isEnabled(const InputSource& source) const override;
  RegistrationResult registerBundle(const std::filesystem::path& bundle) override;
  void enable(const InputSource& source) override;
  void select(const InputSource& source) override;
  void disable(const InputSource& source) override;

  const IBusLocations& locations() const { return locations_; }

 private:
  // The connection to the running daemon, or null when none is running.
  IBusBus* bus() const;
  std::string refreshDaemon(const std::vector<std::string>& engines, const std::string& path) const;
  void waitForDaemon(const std::string& engine) const;

  IBusLocations locations_;
  InputSourceSettings settings_;
  mutable IBusBus* bus_ = nullptr;
};

}  // namespace ruvelo::setup
