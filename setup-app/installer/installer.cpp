#include "installer.h"

#include <optional>

namespace ruvelo::setup {
namespace {

constexpr const char* kBundleIDKey = "RVInputMethodBundleID";
constexpr const char* kVersionKey = "CFBundleVersion";
constexpr const char* kInstalledName = "RuveloInput.app";
// Siblings of the installed copy used while replacing it. They start with a dot so that a file
// manager does not show them, and a stale one from an interrupted run is cleared before use.
constexpr const char* kStagingName = ".RuveloInput.app.installing";
constexpr const char* kRetiredName = ".RuveloInput.app.replaced";

std::optional<std::string> versionOf(const BundleReader& bundles,
                                     const std::filesystem::path& bundle) {
  std::optional<PlistDict> info = bundles.info(bundle);
  if (!info) return std::nullopt;
  return stringValue(*info, kVersionKey);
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
      bundleID_(stringValue(context_.appInfo, kBundleIDKey).value_or(kDefaultInputMethodBundleID)) {}

std::filesystem::path Installer::carriedLocation() const {
  return context_.appBundle / "Contents" / "Library" / "InputMethods" / kInstalledName;
}

std::filesystem::path Installer::installedLocation() const {
  return context_.home / "Library" / "Input Methods" / kInstalledName;
}

std::filesystem::path Installer::stagingLocation() const {
  return installedLocation().parent_path() / kStagingName;
}

std::filesystem::path Installer::retiredLocation() const {
  return installedLocation().parent_path() / kRetiredName;
}

bool Installer::isInstalled() const { return context_.files.exists(installedLocation()); }

bool Installer::isUpToDate() const {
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

void Installer::quitRunning() const {
  for (const RunningCopy& copy : context_.running.running(bundleID_)) {
    if (!context_.running.terminate(copy)) context_.running.forceTerminate(copy);
  }
}

void Installer::removeIfPresent(const std::filesystem::path& path) const {
  if (context_.files.exists(path)) context_.files.removeAll(path);
}

void Installer::putStagedCopyInPlace() const {
  const std::filesystem::path installed = installedLocation();
  const std::filesystem::path staged = stagingLocation();
  if (!context_.files.exists(installed)) {
    context_.files.rename(staged, installed);
    return;
  }
  // Move the old copy aside, then the new one in; if the second move fails, the old copy goes back.
  const std::filesystem::path retired = retiredLocation();
  context_.files.rename(installed, retired);
  try {
    context_.files.rename(staged, installed);
  } catch (const InstallerError&) {
    quietly([&] { context_.files.rename(retired, installed); });
    throw;
  }
  // The new copy is in place; an old copy that will not go away is cleared by the next install.
  quietly([&] { context_.files.removeAll(retired); });
}

void Installer::install() const {
  quitRunning();
  context_.files.createDirectories(installedLocation().parent_path());

  const std::filesystem::path staged = stagingLocation();
  try {
    removeIfPresent(staged);
    removeIfPresent(retiredLocation());
    context_.files.copyTree(carriedLocation(), staged);
    putStagedCopyInPlace();
  } catch (const InstallerError&) {
    quietly([&] { removeIfPresent(staged); });
    throw;
  }

  RegistrationResult registration = context_.registry.registerBundle(installedLocation());
  if (registration.status != 0) {
    std::string description = "Could not register Ruvelo with the input sources (status " +
                              std::to_string(registration.status) + ")";
    if (!registration.description.empty()) description += ": " + registration.description;
    throw InstallerError(description, registration.status);
  }

  for (const InputSource& source : inputSources()) {
    context_.registry.enable(source);
    context_.registry.select(source);
  }
}

void Installer::uninstall() const {
  for (const InputSource& source : inputSources()) context_.registry.disable(source);
  quitRunning();
  removeIfPresent(installedLocation());
}

void Installer::openInputSettings() const { context_.desktop.openInputSettings(); }

}  // namespace ruvelo::setup
