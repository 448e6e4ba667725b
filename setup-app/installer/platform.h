#pragma once
// The platform services the installer needs, each behind a small interface: the file system,
// reading another bundle's information dictionary, the input-source registry, running copies of the
// input method, and the desktop (opening addresses and the keyboard settings). The Linux
// implementations live in setup-app/linux (and the portable ones beside this file); tests use
// in-memory fakes. Thread-safety: called from the setup app's main thread only.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "property_list.h"
#include "user_texts.h"

namespace ruvelo::setup {

// A failed installer step. what() is a description a user can read; code() is the platform's code
// for the failure (an errno value for file operations, the registry's status for registration).
class InstallerError : public std::runtime_error {
 public:
  InstallerError(const std::string& description, int code)
      : std::runtime_error(description), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Held for as long as it lives; see FileSystem::lock.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// File operations on whole folder trees. Each failing call throws InstallerError whose description
// names the item and the reason.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // True when a file, folder or link (even a dangling one) exists at path.
  virtual bool exists(const std::filesystem::path& path) const = 0;
  // Creates the folder and any missing parents; an existing folder is not an error.
  virtual void createDirectories(const std::filesystem::path& path) = 0;
  // Removes a file or a whole folder tree.
  virtual void removeAll(const std::filesystem::path& path) = 0;
  // Copies a folder tree (or a file); fails when something already exists at to.
  virtual void copyTree(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Moves from to to within one folder; fails when something already exists at to.
  virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // The entries of a folder (none when it is missing or unreadable).
  virtual std::vector<std::filesystem::path> list(const std::filesystem::path& folder) const = 0;
  // Creates a new, empty folder in parent whose name starts with prefix and is used by no one else.
  virtual std::filesystem::path makeUniqueFolder(const std::filesystem::path& parent,
                                                 const std::string& prefix) = 0;
  // Removes folder when it is empty; false when it is not empty, missing or cannot be removed.
  virtual bool removeIfEmpty(const std::filesystem::path& folder) = 0;
  // Takes the advisory lock of file (created when missing), shared by every program that locks the
  // same file, waiting at most wait for another holder to release it. Throws InstallerError with
  // kLockBusyDescription when it stays held. The file may be removed while the lock is held.
  virtual std::unique_ptr<FileLock> lock(const std::filesystem::path& file,
                                         std::chrono::milliseconds wait) = 0;
};

inline constexpr const char* kLockBusyDescription =
    N_("Another Ruvelo setup is installing or removing Ruvelo right now. Wait until it has "
       "finished, then try again.");

// Reads the information dictionary of a bundle on disk.
class BundleReader {
 public:
  virtual ~BundleReader() = default;
  // nullopt when path is not a bundle or its Info.plist cannot be read or parsed; an empty
  // dictionary for a bundle without Info.plist. A missing key is the caller's stringValue miss.
  virtual std::optional<PlistDict> info(const std::filesystem::path& bundle) const = 0;
  // True when file is a regular file this user may run.
  virtual bool isRunnable(const std::filesystem::path& file) const = 0;
};

// One entry of the input-source registry that belongs to the input method.
struct InputSource {
  std::string id;
  bool operator==(const InputSource&) const = default;
};

// The outcome of registering a bundle: status 0 is success.
struct RegistrationResult {
  int status = 0;
  std::string description;
};

// Whether typing with an input source works now: the input system runs (serving) and offers it.
enum class ServingState { serving, notRunning, notOffering };

// The system's input-source registry.
class InputSourceRegistry {
 public:
  virtual ~InputSourceRegistry() = default;
  // Every registered source of the bundle identifier, enabled or not, in the registry's order.
  virtual std::vector<InputSource> sources(const std::string& bundleID) const = 0;
  // Whether the source is enabled; nullopt when the registry cannot tell.
  virtual std::optional<bool> isEnabled(const InputSource& source) const = 0;
  // Whether the system (a package, for every user) provides sources of the bundle identifier;
  // the user's own registration cannot remove those.
  virtual bool providesSystemWide(const std::string& bundleID) const = 0;
  // Registers the input-method bundle installed at bundle.
  virtual RegistrationResult registerBundle(const std::filesystem::path& bundle) = 0;
  // Makes the running input system offer the sources the system provides for the bundle
  // identifier now (a package installed while it ran); nothing to do when it already does or
  // none runs. Status 0 is success.
  virtual RegistrationResult offerSystemSources(const std::string& bundleID) = 0;
  // Best effort: failures are not reported.
  virtual void enable(const InputSource& source) = 0;
  virtual void select(const InputSource& source) = 0;
  virtual void disable(const InputSource& source) = 0;
  // Removes what registerBundle wrote for the bundle identifier, so that neither the running input
  // system nor the one of the next session offers its sources, except those the system provides:
  // the running input system then serves them from the system's copy. Status 0 is success.
  virtual RegistrationResult unregisterBundle(const std::string& bundleID) = 0;
  // Whether the input system serves one of sources right now.
  virtual ServingState servingState(const std::vector<InputSource>& sources) const = 0;
  // Why this registry cannot register anything at all (the framework's part of the input method is
  // not installed), for the user; empty when it can.
  virtual std::string missingPart() const { return {}; }
};

// A running process of the input method.
struct RunningCopy {
  long pid = 0;
  bool operator==(const RunningCopy&) const = default;
};

class RunningCopies {
 public:
  virtual ~RunningCopies() = default;
  // The current user's processes of the input method with the given bundle identifier.
  virtual std::vector<RunningCopy> running(const std::string& bundleID) const = 0;
  // Asks the process to quit; returns whether the request was sent.
  virtual bool terminate(const RunningCopy& copy) = 0;
  // Ends the process without asking.
  virtual void forceTerminate(const RunningCopy& copy) = 0;
};

// Tells when what the installer reports may have changed because of another program: a copy
// installed or removed, a registration added or removed, the sources turned on or off.
class StateWatch {
 public:
  virtual ~StateWatch() = default;
  // `changed` runs on the main thread a moment after one or more changes (a burst of changes
  // makes one call). Replaces the earlier function; an empty one stops the calls.
  virtual void onChange(std::function<void()> changed) = 0;
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens an address with the desktop's default handler; false when nothing could open it.
  virtual bool openUrl(const std::string& url) = 0;
  // Opens the desktop's input-source settings; does nothing when the desktop has none.
  virtual void openInputSettings() = 0;
  // Removes the application-menu entry a setup app wrote for itself in the home folder (none
  // when the system provides the setup app): once the copy it installed is gone it would start a
  // setup app the user may delete, and it would hide a package's entry of the same name.
  virtual void forgetSetupApp() = 0;
};

}  // namespace ruvelo::setup
