#pragma once
// The input-source registry on fcitx5. Ruvelo's input method is the addon `ruvelo` with the input
// method of the same name. A bundle is registered by writing the bundle's addon and input-method
// descriptions (Contents/Fcitx5/addon/ruvelo.conf, Contents/Fcitx5/inputmethod/ruvelo.conf) into
// the user's fcitx5 data folder, the addon's Library naming the bundle's Contents/Fcitx5/ruvelo.so
// by its absolute path (fcitx5 loads an addon library from an absolute path); a running fcitx5 is
// then asked to read the descriptions again (Refresh). The package's descriptions in fcitx5's
// system data folder, with its library in fcitx5's addon folder, are the system's: never touched.
// Enabling adds `ruvelo` to the current input-method group, after the group's other input
// methods: through the controller when fcitx5 runs (it saves its profile itself), else in the
// profile file. Disabling takes it out of every group the same way. Unregistering removes the
// user's descriptions; a running fcitx5 that still lists the input method, or runs a copy whose
// library is gone, restarts (it forgets descriptions only when it starts), so that it never lists
// an input method it cannot load.
// Thread-safety: main thread only.

#include <filesystem>
#include <string>

#include "fcitx5_controller.h"
#include "platform.h"

namespace ruvelo::setup {

struct Fcitx5Locations {
  std::filesystem::path userData;      // XDG data home / fcitx5
  std::filesystem::path systemData;    // the fcitx5 package's data folder (/usr/share/fcitx5)
  std::filesystem::path systemAddons;  // fcitx5's addon library folder
  std::filesystem::path profile;       // XDG config home / fcitx5 / profile

  static Fcitx5Locations forCurrentUser();
};

// The unique name of Ruvelo's addon and input method.
inline constexpr const char* kFcitx5InputMethod = "ruvelo";

class Fcitx5InputSourceRegistry final : public InputSourceRegistry {
 public:
  enum Status : int {
    kBundleWithoutAddon = 1,
    kDescriptionNotWritten = 2,
    kNotRefreshed = 3,
    kDescriptionNotRemoved = 4,
  };

  // systemLayout: the keyboard a new group starts with, as fcitx5 names layouts ("us", "de-neo").
  Fcitx5InputSourceRegistry(Fcitx5Locations locations, std::string systemLayout);

  std::vector<InputSource> sources(const std::string& bundleID) const override;
  std::optional<bool> isEnabled(const InputSource& source) const override;
  bool providesSystemWide(const std::string& bundleID) const override;
  RegistrationResult registerBundle(const std::filesystem::path& bundle) override;
  RegistrationResult offerSystemSources(const std::string& bundleID) override;
  void enable(const InputSource& source) override;
  void select(const InputSource& source) override;
  void disable(const InputSource& source) override;
  RegistrationResult unregisterBundle(const std::string& bundleID) override;
  ServingState servingState(const std::vector<InputSource>& sources) const override;

  const Fcitx5Locations& locations() const { return locations_; }

 private:
  std::filesystem::path userAddonFile() const;
  std::filesystem::path userInputMethodFile() const;
  bool systemProvides() const;
  bool lists(const std::string& name) const;
  // Makes a running fcitx5 read the descriptions and waits until it lists the input method.
  std::string offerNow() const;
  // Restarts a running fcitx5 that still lists the input method without a description on disk, or
  // that has loaded a library since removed or replaced, and waits for the new one.
  std::string forgetRemoved() const;
  bool mapsRemovedLibrary() const;

  Fcitx5Locations locations_;
  std::string systemLayout_;
  Fcitx5Controller controller_;
};

}  // namespace ruvelo::setup
