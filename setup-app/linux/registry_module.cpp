/*
 * Opens the IBus module as a shared library at run time, finds its entry function by name and
 * passes the registry that function makes to the caller.
 */
#include "registry_module.h"

#include <dlfcn.h>

namespace ruvelo::setup {

std::unique_ptr<InputSourceRegistry> loadIBusRegistry(const std::filesystem::path& appBundle,
                                                      std::string& problem) {
  const std::filesystem::path module = appBundle / "Contents" / "PlugIns" / kIBusRegistryModule;
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    problem = reason != nullptr ? reason : "cannot open " + module.string();
    return nullptr;
  }
  auto entry = reinterpret_cast<IBusRegistryEntry>(::dlsym(handle, kIBusRegistryEntry));
  if (entry == nullptr) {
    problem = module.string() + " has no " + kIBusRegistryEntry;
    ::dlclose(handle);
    return nullptr;
  }
  // The handle is not closed here: the registry's code lies in the module, and unloading it would
  // break the object's virtual calls.
  return std::unique_ptr<InputSourceRegistry>(entry());
}

}  // namespace ruvelo::setup
