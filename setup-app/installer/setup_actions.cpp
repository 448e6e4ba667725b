/*
 * Runs one installer operation per call and turns the result into an outcome with a message for
 * the user. An InstallerError ends the action with a prefixed reason; other exceptions pass on to
 * the caller. After success the installer is asked for its state again, because the text depends
 * on what the operation left behind.
 */
#include "setup_actions.h"

namespace ruvelo::setup {
namespace {

std::string failure(const UserTexts& texts, const char* prefix, const InstallerError& error) {
  return texts.tr(prefix) + texts.tr(error.what());
}

}  // namespace

ActionOutcome runInstall(const Installer& installer) {
  try {
    installer.install();
  } catch (const InstallerError& error) {
    return {false, failure(installer.texts(), kInstallFailedPrefix, error)};
  }
  const UserTexts& texts = installer.texts();
  ActionOutcome outcome{
      true, installer.isEnabled() ? texts.installedAndEnabled : texts.installedNotEnabled};
  // The install itself went through, so succeeded stays true; the reason replaces either success
  // text.
  if (std::string reason = installer.notRunningReason(); !reason.empty()) {
    outcome = {true, reason, false};
  }
  // Asked again: the settings open only while the source is still off.
  if (!installer.isEnabled()) installer.openInputSettings();
  return outcome;
}

ActionOutcome runUninstall(const Installer& installer) {
  try {
    installer.uninstall();
  } catch (const InstallerError& error) {
    return {false, failure(installer.texts(), kUninstallFailedPrefix, error)};
  }
  const UserTexts& texts = installer.texts();
  // Tested first, because the system's copy outlasts the user's uninstall and "removed" would be
  // untrue.
  if (installer.isProvidedBySystem()) return {true, texts.turnedOff};
  return {true, installer.isAppManagedBySystem() ? texts.removed
                                                 : texts.removed + texts.removedDeleteThisApp};
}

ActionOutcome runRemoveHomeCopy(const Installer& installer) {
  try {
    installer.removeHomeCopy();
  } catch (const InstallerError& error) {
    return {false, failure(installer.texts(), kUninstallFailedPrefix, error)};
  }
  return {true, installer.texts().leftoverRemoved};
}

}  // namespace ruvelo::setup
