#pragma once
// The setup app's engine: installs the input method carried inside the setup app into the user's
// input-methods folder, updates it when the carried version differs, registers, enables and selects
// it, reports its state and removes it again. It keeps no state: every query looks afresh.
// Thread-safety: main thread only; every operation runs to completion synchronously.

#include <filesystem>
#include <string>
#include <vector>

#include "platform.h"
#include "property_list.h"
#include "user_texts.h"

namespace ruvelo::setup {

inline constexpr const char* kDefaultInputMethodBundleID = "com.ruvelo.inputmethod.Ruvelo";

// Where the installer works and the services it works through. The services must outlive the
// Installer.
struct InstallerContext {
  std::filesystem::path home;       // the current user's home folder
  std::filesystem::path appBundle;  // the setup app's own bundle (Ruvelo.app)
  PlistDict appInfo;                // the setup app's information dictionary
  FileSystem& files;
  BundleReader& bundles;
  InputSourceRegistry& registry;
  RunningCopies& running;
  Desktop& desktop;
  // What the setup app says, in the platform's words.
  UserTexts texts;
};

class Installer {
 public:
  explicit Installer(InstallerContext context);

  // The input method's bundle identifier: "RVInputMethodBundleID" of the setup app, or the default.
  const std::string& bundleID() const { return bundleID_; }

  // The texts of the setup window and of the installer's messages.
  const UserTexts& texts() const { return context_.texts; }

  // The copy carried inside the setup app and the installed copy.
  std::filesystem::path carriedLocation() const;
  std::filesystem::path installedLocation() const;

  // Queries; none of them fails.
  bool isInstalled() const;
  bool isUpToDate() const;
  std::vector<InputSource> inputSources() const;
  bool isEnabled() const;

  // Asks every running copy to quit (forcing those that refuse); does not wait for them.
  void quitRunning() const;

  // Installs or updates, registers, enables and selects. Throws InstallerError. The carried copy is
  // copied next to the installed one first and only then put in its place, so any failure before
  // that leaves the old copy as it was.
  void install() const;

  // Disables the sources, asks running copies to quit and removes the installed copy. Throws
  // InstallerError when the removal fails.
  void uninstall() const;

  void openInputSettings() const;

 private:
  std::filesystem::path stagingLocation() const;
  std::filesystem::path retiredLocation() const;
  void removeIfPresent(const std::filesystem::path& path) const;
  void putStagedCopyInPlace() const;

  InstallerContext context_;
  std::string bundleID_;
};

}  // namespace ruvelo::setup
