#pragma once
// Where IBus looks for input-method components, for this user: the user's component folder, IBus's
// system folder (a package's components), the environment.d entry that names the user's folder for
// the next session, and IBUS_COMPONENT_PATH as this process inherited it. Needs no IBus library.
// Thread-safety: forCurrentUser reads the environment; call it on the main thread.

#include <filesystem>
#include <string>

namespace ruvelo::setup {

struct IBusLocations {
  std::filesystem::path userComponents;    // XDG data home / ibus / component
  std::filesystem::path systemComponents;  // the IBus package's component folder
  std::filesystem::path environmentFile;   // XDG config home / environment.d / 60-ruvelo-ibus.conf
  std::string inheritedComponentPath;      // IBUS_COMPONENT_PATH of this process, if set

  static IBusLocations forCurrentUser();
};

}  // namespace ruvelo::setup
