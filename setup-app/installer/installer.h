#pragma once
// The setup app's engine: installs the input method carried inside the setup app into the user's
// input-methods folder, updates it when the carried version differs, registers, enables and selects
// it, reports its state and removes it again. When the system already provides the input method
// for every user (a package), nothing is copied: installing turns the system's copy on (enables
// and selects its sources), uninstalling turns it off, and a copy of the user's own left from
// before is only offered for removal. It keeps no state: every query looks afresh.
// Installs and removals of one user are serialised by a lock file beside the installed copy.
// Thread-safety: main thread only; every operation runs to completion synchronously.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework_choice.h"
#include "platform.h"
#include "property_list.h"
#include "user_texts.h"

namespace ruvelo::setup {

inline constexpr const char* kDefaultInputMethodBundleID = "com.ruvelo.inputmethod.Ruvelo";

// The setup window's main button, as its messages name it.
inline constexpr const char* kInstallTitle = N_("Install Ruvelo");
inline constexpr const char* kUpdateTitle = N_("Update Ruvelo");
inline constexpr const char* kTurnOnTitle = N_("Turn On Ruvelo");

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
  // The folder the input method is installed into; home/Library/Input Methods when empty.
  std::filesystem::path installFolder = {};
  // Where an earlier version installed it, if elsewhere: a copy there is removed once the new one
  // is in place, and so are that folder and its parents up to home when they are left empty.
  std::optional<std::filesystem::path> formerInstallFolder = std::nullopt;
  // How long install and uninstall wait for another setup of the same user to finish.
  std::chrono::milliseconds lockWait = std::chrono::seconds(60);
  // Folders the programs fill by themselves (caches, remembered window places): uninstall removes
  // them so that nothing of Ruvelo is left in the home folder.
  std::vector<std::filesystem::path> traces = {};
  // True when the setup app itself is managed by the system (a package), so the user has no copy
  // of it to delete.
  bool appManagedBySystem = false;
  // The framework whose registry this is (what --status and the window report).
  Framework framework = Framework::ibus;
};

class Installer {
 public:
  explicit Installer(InstallerContext context);

  // The input method's bundle identifier: "RVInputMethodBundleID" of the setup app, or the default.
  const std::string& bundleID() const { return bundleID_; }

  // The input-method framework that serves the input method.
  Framework framework() const { return context_.framework; }

  // The texts of the setup window and of the installer's messages.
  const UserTexts& texts() const { return context_.texts; }

  // The copy carried inside the setup app, the installed copy, an earlier version's copy and the
  // lock file that serialises installs and removals.
  std::filesystem::path carriedLocation() const;
  std::filesystem::path installedLocation() const;
  std::optional<std::filesystem::path> formerLocation() const;
  std::filesystem::path lockLocation() const;

  // Queries; none of them fails. Installed means a complete copy (its information dictionary
  // readable and its program runnable) or a copy left by an earlier version, which the next
  // install moves.
  // Installed also counts a copy the system provides; that copy is always up to date (the system
  // updates it).
  bool isInstalled() const;
  bool isUpToDate() const;
  // The system (a package) provides the input method for every user.
  bool isProvidedBySystem() const;
  // A copy in the user's own folders (the installed one or an earlier version's).
  bool hasHomeCopy() const;
  // Whether the setup app is the system's, not a copy of the user's own.
  bool isAppManagedBySystem() const { return context_.appManagedBySystem; }
  std::vector<InputSource> inputSources() const;
  bool isEnabled() const;
  // True when the input system runs and offers one of the input sources now, so typing works.
  bool isRunning() const;
  // Why it does not (for the user, with what to do: press the window's Install or Turn On button
  // again, by the name it shows); empty when isRunning().
  std::string notRunningReason() const;

  // Asks every running copy to quit (forcing those that refuse); does not wait for them.
  void quitRunning() const;

  // Installs or updates, registers, enables and selects; when the system provides the input
  // method, only makes the running input system offer it, enables and selects it. Throws
  // InstallerError. The carried copy is copied next to the installed one first, checked to be
  // complete, and only then put in its place, so any failure before that leaves the old copy as it
  // was.
  void install() const;

  // Disables the sources, asks running copies to quit, removes the user's copy (and an earlier
  // version's), the registration and the traces. Throws InstallerError when a removal fails.
  void uninstall() const;

  // Removes the user's own copy and its registration but leaves the sources as they are: for a
  // copy left from before the system provided the input method. Throws InstallerError.
  void removeHomeCopy() const;

  void openInputSettings() const;

 private:
  std::string pressAgainTitle() const;
  std::filesystem::path installFolder() const;
  bool isComplete(const std::filesystem::path& bundle) const;
  void removeIfPresent(const std::filesystem::path& path) const;
  void clearInterruptedWork() const;
  void stageAndPutInPlace() const;
  void putInPlace(const std::filesystem::path& staged, const std::filesystem::path& retired) const;
  void removeFormerCopy() const;
  void removeCopyAndRegistration() const;
  void turnOnSystemCopy() const;
  void enableAndSelect() const;

  InstallerContext context_;
  std::string bundleID_;
};

}  // namespace ruvelo::setup
