#pragma once
// The setup window's two actions and the messages it shows for them, shared by the window and the
// command-line mode (--install, --uninstall) so both say the same thing.
// Thread-safety: main thread only.

#include <string>

#include "installer.h"

namespace ruvelo::setup {

struct ActionOutcome {
  bool succeeded = false;
  std::string message;
};

inline constexpr const char* kInstallFailedPrefix = "Could not install: ";
inline constexpr const char* kUninstallFailedPrefix = "Could not remove it: ";
inline constexpr const char* kInstalledAndEnabled =
    "Done. Pick Ruvelo in the input menu (or press \u2303Space) and start typing.";
inline constexpr const char* kInstalledNotEnabled =
    "Installed. If macOS asks, allow Ruvelo. Then add it in Keyboard Settings \u2192 Text Input "
    "\u2192 Input Sources \u2192 + \u2192 Burmese.";
inline constexpr const char* kRemoved = "Ruvelo was removed. You can drag this app to the Bin.";

// Installs; on success, opens the keyboard settings when the input source is still not enabled.
ActionOutcome runInstall(const Installer& installer);
ActionOutcome runUninstall(const Installer& installer);

}  // namespace ruvelo::setup
