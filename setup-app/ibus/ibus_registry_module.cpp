// The entry point of the setup app's IBus module (Contents/PlugIns/ruvelo-setup-ibus.so): the only
// symbol it exports. The setup app owns the registry it returns and never unloads the module.
#include "ibus_input_source_registry.h"
#include "registry_module.h"

extern "C" __attribute__((visibility("default"))) ruvelo::setup::InputSourceRegistry*
ruvelo_setup_ibus_registry() {
  using namespace ruvelo::setup;
  return new IBusInputSourceRegistry(IBusLocations::forCurrentUser());
}
