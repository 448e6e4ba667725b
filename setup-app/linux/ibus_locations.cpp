/*
 * Builds the user's IBus paths from GLib's XDG folders and the environment, without creating or
 * checking any folder; an unset IBUS_COMPONENT_PATH leaves inheritedComponentPath empty, just as
 * one set to nothing does.
 */
#include "ibus_locations.h"

#include <glib.h>

#include <cstdlib>

#ifndef RUVELO_IBUS_SYSTEM_COMPONENTS
#define RUVELO_IBUS_SYSTEM_COMPONENTS "/usr/share/ibus/component"
#endif

namespace ruvelo::setup {

namespace fs = std::filesystem;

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

}  // namespace ruvelo::setup
