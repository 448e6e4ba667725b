#pragma once
// The setup window's actions and the messages it shows for them, shared by the window and the
// command-line mode (--install, --uninstall) so both say the same thing.
// Thread-safety: main thread only.

#include <string>

#include "installer.h"

namespace ruvelo::setup {

struct ActionOutcome {
  bool succeeded = false;
  std::string message;
  // False when the action succeeded but typing will not work yet; message then says why.
  bool typingWorks = true;
};

// The failure messages: the prefix, in the texts' language, then the installer's reason (itself
// translated when it is one of the catalogue's texts).
inline constexpr const char* kInstallFailedPrefix = N_("Could not install: ");
inline constexpr const char* kUninstallFailedPrefix = N_("Could not remove it: ");

// The success messages are the installer's texts (installedAndEnabled, installedNotEnabled,
// removed). Installs; on success, opens the keyboard settings when the input source is still not
// enabled. When the input system cannot serve Ruvelo yet, the message is the installer's reason
// instead of a success text.
ActionOutcome runInstall(const Installer& installer);
// Says "turned off" when the system provides the input method, "removed" otherwise (and, for a
// setup app of the user's own, that it may now be deleted).
ActionOutcome runUninstall(const Installer& installer);
// Removes a copy of the user's own left beside the system's; its message is leftoverRemoved.
ActionOutcome runRemoveHomeCopy(const Installer& installer);

}  // namespace ruvelo::setup
