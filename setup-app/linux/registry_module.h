#pragma once
// The setup app's IBus registry comes from a module beside the program
// (Contents/PlugIns/ruvelo-setup-ibus.so, the ibus-ruvelo package's), so that the program links no
// IBus library; fcitx5's registry is built in (it speaks D-Bus through GIO). A missing or broken
// module leaves an UnavailableRegistry that says what to install.
// Thread-safety: main thread only.

#include <filesystem>
#include <memory>
#include <string>

#include "platform.h"

namespace ruvelo::setup {

// The module's one exported function: a new registry the caller owns.
extern "C" {
typedef InputSourceRegistry* (*IBusRegistryEntry)();
}
inline constexpr const char* kIBusRegistryEntry = "ruvelo_setup_ibus_registry";
inline constexpr const char* kIBusRegistryModule = "ruvelo-setup-ibus.so";

// The registry of the module in appBundle/Contents/PlugIns; null with problem set when it cannot
// be opened. The module stays loaded for the life of the process.
std::unique_ptr<InputSourceRegistry> loadIBusRegistry(const std::filesystem::path& appBundle,
                                                      std::string& problem);

// A registry for a framework whose part of Ruvelo is not installed: it offers nothing, reports the
// framework as not serving Ruvelo and refuses to register; reason (missingPart) says what to
// install, and the installer then copies nothing.
class UnavailableRegistry final : public InputSourceRegistry {
 public:
  explicit UnavailableRegistry(std::string reason) : reason_(std::move(reason)) {}
  std::vector<InputSource> sources(const std::string&) const override { return {}; }
  std::optional<bool> isEnabled(const InputSource&) const override { return false; }
  bool providesSystemWide(const std::string&) const override { return false; }
  RegistrationResult registerBundle(const std::filesystem::path&) override { return {1, reason_}; }
  RegistrationResult offerSystemSources(const std::string&) override { return {1, reason_}; }
  void enable(const InputSource&) override {}
  void select(const InputSource&) override {}
  void disable(const InputSource&) override {}
  RegistrationResult unregisterBundle(const std::string&) override { return {}; }
  ServingState servingState(const std::vector<InputSource>&) const override {
    return ServingState::notOffering;
  }
  std::string missingPart() const override { return reason_; }

 private:
  std::string reason_;
};

}  // namespace ruvelo::setup
