#include "installer.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace ruvelo::setup {
namespace {

constexpr const char* kBundleIDKey = "RVInputMethodBundleID";
constexpr const char* kVersionKey = "CFBundleVersion";
constexpr const char* kExecutableKey = "CFBundleExecutable";
constexpr const char* kInstalledName = "RuveloInput.app";
// Siblings of the installed copy. They start with a dot so that a file manager does not show them.
// Each install works in a folder of its own (staged copy, replaced copy); one left by an
// interrupted install is cleared by the next one, which holds the lock.
constexpr const char* kWorkPrefix = ".RuveloInput.app.work-";
constexpr const char* kLockName = ".RuveloInput.app.lock";

std::optional<std::string> versionOf(const BundleReader& bundles,
                                     const std::filesystem::path& bundle) {
  std::optional<PlistDict> info = bundles.info(bundle);
  if (!info) return std::nullopt;
  return stringValue(*info, kVersionKey);
}

// True when path lies inside folder (and is not folder itself).
bool isBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folderEnd == folder.end() && pathAt != path.end();
}

// Runs cleanup after a failure without letting its own failure hide the first one.
template <typename Cleanup>
void quietly(Cleanup cleanup) {
  try {
    cleanup();
  } catch (const InstallerError&) {
  }
}

}  // namespace

Installer::Installer(InstallerContext context)
    : context_(std::move(context)),
      bundleID_(stringValue(context_.appInfo, kBundleIDKey).value_or(kDefaultInputMethodBundleID)) {
}

std::filesystem::path Installer::carriedLocation() const {
  return context_.appBundle / "Contents" / "Library" / "InputMethods" / kInstalledName;
}

std::filesystem::path Installer::installFolder() const {
  if (!context_.installFolder.empty()) return context_.installFolder;
  return context_.home / "Library" / "Input Methods";
}

std::filesystem::path Installer::installedLocation() const {
  return installFolder() / kInstalledName;
}

std::optional<std::filesystem::path> Installer::formerLocation() const {
  if (!context_.formerInstallFolder || *context_.formerInstallFolder == installFolder()) {
    return std::nullopt;
  }
  return *context_.formerInstallFolder / kInstalledName;
}

std::filesystem::path Installer::lockLocation() const { return installFolder() / kLockName; }

bool Installer::isComplete(const std::filesystem::path& bundle) const {
  std::optional<PlistDict> info = context_.bundles.info(bundle);
  if (!info) return false;
  const std::string program = stringValue(*info, kExecutableKey).value_or("RuveloInput");
  if (program.empty() || program.find('/') != std::string::npos) return false;
  return context_.bundles.isRunnable(bundle / "Contents" / "MacOS" / program);
}

bool Installer::hasHomeCopy() const {
  if (isComplete(installedLocation())) return true;
  std::optional<std::filesystem::path> former = formerLocation();
  return former && context_.files.exists(*former);
}

bool Installer::isProvidedBySystem() const {
  return context_.registry.providesSystemWide(bundleID_);
}

bool Installer::isInstalled() const { return isProvidedBySystem() || hasHomeCopy(); }

bool Installer::isUpToDate() const {
  if (isProvidedBySystem()) return true;
  if (!isComplete(installedLocation())) return false;
  std::optional<std::string> installed = versionOf(context_.bundles, installedLocation());
  if (!installed) return false;
  std::optional<std::string> carried = versionOf(context_.bundles, carriedLocation());
  if (!carried) return false;
  // No ordering of versions: any difference, either way, is out of date.
  return *installed == *carried;
}

std::vector<InputSource> Installer::inputSources() const {
  return context_.registry.sources(bundleID_);
}

bool Installer::isEnabled() const {
  for (const InputSource& source : inputSources()) {
    if (context_.registry.isEnabled(source).value_or(false)) return true;
  }
  return false;
}

bool Installer::isRunning() const { return notRunningReason().empty(); }

std::string Installer::notRunningReason() const {
  if (std::string missing = context_.registry.missingPart(); !missing.empty()) return missing;
  switch (context_.registry.servingState(inputSources())) {
    case ServingState::serving:
      return {};
    case ServingState::notRunning:
      return filled(context_.texts.inputSystemNotRunning, {pressAgainTitle()});
    case ServingState::notOffering:
      return filled(context_.texts.inputSystemNotOffering, {pressAgainTitle()});
  }
  return {};
}

std::string Installer::pressAgainTitle() const {
  // The reason shows once Ruvelo is installed and up to date: never under "Update Ruvelo".
  return context_.texts.tr(isProvidedBySystem() ? kTurnOnTitle : kInstallTitle);
}

void Installer::quitRunning() const {
  for (const RunningCopy& copy : context_.running.running(bundleID_)) {
    if (!context_.running.terminate(copy)) context_.running.forceTerminate(copy);
  }
}

void Installer::removeIfPresent(const std::filesystem::path& path) const {
  if (context_.files.exists(path)) context_.files.removeAll(path);
}

void Installer::clearInterruptedWork() const {
  for (const std::filesystem::path& entry : context_.files.list(installFolder())) {
    if (entry.filename().string().starts_with(kWorkPrefix)) {
      quietly([&] { context_.files.removeAll(entry); });
    }
  }
}

void Installer::putInPlace(const std::filesystem::path& staged,
                           const std::filesystem::path& retired) const {
  const std::filesystem::path installed = installedLocation();
  if (!context_.files.exists(installed)) {
    context_.files.rename(staged, installed);
    return;
  }
  // Move the old copy aside, then the new one in; if the second move fails, the old copy goes back.
  context_.files.rename(installed, retired);
  try {
    context_.files.rename(staged, installed);
  } catch (const InstallerError&) {
    quietly([&] { context_.files.rename(retired, installed); });
    throw;
  }
}

void Installer::stageAndPutInPlace() const {
  clearInterruptedWork();
  const std::filesystem::path work = context_.files.makeUniqueFolder(installFolder(), kWorkPrefix);
  try {
    const std::filesystem::path staged = work / kInstalledName;
    context_.files.copyTree(carriedLocation(), staged);
    if (!isComplete(staged)) {
      throw InstallerError(
          filled(context_.texts.tr(N_("The input method inside this app is incomplete: %s has no "
                                      "program that can run")),
                 {carriedLocation().string()}),
          ENOEXEC);
    }
    putInPlace(staged, work / "replaced");
  } catch (const InstallerError&) {
    quietly([&] { context_.files.removeAll(work); });
    throw;
  }
  // The new copy is in place; a replaced copy that will not go away is cleared by the next install.
  quietly([&] { context_.files.removeAll(work); });
}

void Installer::removeFormerCopy() const {
  std::optional<std::filesystem::path> former = formerLocation();
  if (!former) return;
  removeIfPresent(*former);
  // The earlier version's folders go when nothing else is left in them, up to the home folder.
  for (std::filesystem::path folder = former->parent_path(); isBelow(folder, context_.home);
       folder = folder.parent_path()) {
    if (!context_.files.removeIfEmpty(folder)) break;
  }
}

namespace {

// Throws the registry's failure as an InstallerError that starts with what.
void check(const RegistrationResult& result, const UserTexts& texts, const char* what) {
  if (result.status == 0) return;
  std::string description =
      filled(texts.tr(N_("%s (status %s)")), {texts.tr(what), std::to_string(result.status)});
  if (!result.description.empty()) {
    description =
        filled(texts.tr(N_("%s: %s")), {description, texts.tr(result.description.c_str())});
  }
  throw InstallerError(description, result.status);
}

}  // namespace

void Installer::enableAndSelect() const {
  for (const InputSource& source : inputSources()) {
    context_.registry.enable(source);
    context_.registry.select(source);
  }
}

void Installer::turnOnSystemCopy() const {
  check(context_.registry.offerSystemSources(bundleID_), context_.texts,
        N_("Could not make the input system offer Ruvelo"));
  enableAndSelect();
}

void Installer::install() const {
  // Nothing is copied for a framework that could not be told of the copy.
  if (std::string missing = context_.registry.missingPart(); !missing.empty()) {
    throw InstallerError(missing, ENOENT);
  }
  // The system's copy is the one the input system runs: a second copy would only come back to
  // life when the system's is removed.
  if (isProvidedBySystem()) {
    turnOnSystemCopy();
    return;
  }
  // Nothing is created for a copy this app no longer carries (its package was removed while the
  // window was open, or the app was moved).
  if (!context_.files.exists(carriedLocation())) {
    throw InstallerError(
        filled(context_.texts.tr(N_("This copy of Ruvelo no longer has its input method (%s is "
                                    "gone): it was removed or moved, so there is nothing to "
                                    "install")),
               {carriedLocation().string()}),
        ENOENT);
  }
  context_.files.createDirectories(installFolder());
  std::unique_ptr<FileLock> lock = context_.files.lock(lockLocation(), context_.lockWait);
  quitRunning();
  stageAndPutInPlace();
  // The component written below points at the new copy; the one an earlier version left elsewhere
  // goes now. Failing to clear it does not undo a working install.
  quietly([&] { removeFormerCopy(); });

  check(context_.registry.registerBundle(installedLocation()), context_.texts,
        N_("Could not register Ruvelo with the input sources"));
  enableAndSelect();
}

void Installer::removeCopyAndRegistration() const {
  removeIfPresent(installedLocation());
  removeFormerCopy();
  check(context_.registry.unregisterBundle(bundleID_), context_.texts,
        N_("Could not remove Ruvelo from the input sources"));
  quietly([&] { context_.desktop.forgetSetupApp(); });
  // Nothing of the input method stays behind: the lock file goes (waiting setups notice and take a
  // new one) and so does the install folder once empty.
  quietly([&] { removeIfPresent(lockLocation()); });
  context_.files.removeIfEmpty(installFolder());
}

void Installer::uninstall() const {
  std::unique_ptr<FileLock> lock = context_.files.lock(lockLocation(), context_.lockWait);
  for (const InputSource& source : inputSources()) context_.registry.disable(source);
  quitRunning();
  removeCopyAndRegistration();
  for (const std::filesystem::path& trace : context_.traces) {
    quietly([&] { removeIfPresent(trace); });
  }
}

void Installer::removeHomeCopy() const {
  std::unique_ptr<FileLock> lock = context_.files.lock(lockLocation(), context_.lockWait);
  quitRunning();
  removeCopyAndRegistration();
}

void Installer::openInputSettings() const { context_.desktop.openInputSettings(); }

}  // namespace ruvelo::setup
