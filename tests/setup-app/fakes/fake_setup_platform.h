#pragma once
// In-memory fakes of the installer's platform seams. Every fake writes what it was asked to do into
// one shared log, so tests can check the order of steps across services.

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework_choice.h"
#include "installer.h"
#include "platform.h"

namespace ruvelo::setup::testing {

using Log = std::vector<std::string>;

// A file system held in a map from path to entry. Any operation can be made to fail on a given path
// with a given errno value; copying a tree that holds an "unreadable" file fails after copying what
// came before it, leaving a partial copy as a real copy would.
class FakeFileSystem final : public FileSystem {
 public:
  enum class Op { createDirectories, removeAll, copyTree, rename };

  explicit FakeFileSystem(Log& log) : log_(log) {}

  void addFolder(const std::filesystem::path& path);
  void addFile(const std::filesystem::path& path, std::string content = {});
  // A bundle folder with Contents/Info.plist (holding CFBundleVersion when given) and a program.
  void addBundle(const std::filesystem::path& path, std::optional<std::string> version);
  void markUnreadable(const std::filesystem::path& path) { unreadable_.insert(path); }
  void failOn(Op op, const std::filesystem::path& path, int code = EACCES) {
    failures_[{op, path}] = code;
  }
  // The file is there but cannot be run.
  void markNotRunnable(const std::filesystem::path& path) { notRunnable_.insert(path); }
  bool isRunnable(const std::filesystem::path& path) const {
    return content(path).has_value() && notRunnable_.count(path) == 0;
  }
  // Another setup holds the lock: lock() fails as the real one does after its wait.
  bool lockHeldElsewhere = false;

  bool isFolder(const std::filesystem::path& path) const;
  std::optional<std::string> content(const std::filesystem::path& path) const;
  // Every path under folder (not folder itself), in order.
  std::vector<std::filesystem::path> listUnder(const std::filesystem::path& folder) const;

  bool exists(const std::filesystem::path& path) const override;
  void createDirectories(const std::filesystem::path& path) override;
  void removeAll(const std::filesystem::path& path) override;
  void copyTree(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::vector<std::filesystem::path> list(const std::filesystem::path& folder) const override;
  // Names the folders prefix1, prefix2, ...
  std::filesystem::path makeUniqueFolder(const std::filesystem::path& parent,
                                         const std::string& prefix) override;
  bool removeIfEmpty(const std::filesystem::path& folder) override;
  // Logs "lock FILE" and, when released, "unlock FILE".
  std::unique_ptr<FileLock> lock(const std::filesystem::path& file,
                                 std::chrono::milliseconds wait) override;

 private:
  struct Entry {
    bool folder = false;
    std::string content;
  };
  void check(Op op, const std::filesystem::path& path, const std::string& what) const;
  std::vector<std::filesystem::path> tree(const std::filesystem::path& root) const;

  Log& log_;
  std::map<std::filesystem::path, Entry> entries_;
  std::set<std::filesystem::path> unreadable_;
  std::set<std::filesystem::path> notRunnable_;
  int uniqueFolders_ = 0;
  std::map<std::pair<Op, std::filesystem::path>, int> failures_;
};

// Reads Info.plist files out of a FakeFileSystem.
class FakeBundles final : public BundleReader {
 public:
  explicit FakeBundles(const FakeFileSystem& files) : files_(files) {}
  std::optional<PlistDict> info(const std::filesystem::path& bundle) const override;
  bool isRunnable(const std::filesystem::path& file) const override {
    return files_.isRunnable(file);
  }

 private:
  const FakeFileSystem& files_;
};

// A registry holding sources with an optional enabled flag. Registration returns registerStatus;
// when it succeeds, sourcesOnRegister are added (once) for the bundle identifier. Unregistering
// returns unregisterStatus and, when it succeeds, forgets every source unless the system provides
// them (systemWide), as a package's component does. The input system serves
// when daemonRunning and at least one source is asked about.
class FakeRegistry final : public InputSourceRegistry {
 public:
  struct Source {
    std::string id;
    std::optional<bool> enabled;
  };

  explicit FakeRegistry(Log& log) : log_(log) {}

  std::vector<Source> entries;
  std::string entriesBundleID = kDefaultInputMethodBundleID;
  std::vector<std::string> sourcesOnRegister = {"ruvelo"};
  int registerStatus = 0;
  int unregisterStatus = 0;
  bool enableHasNoEffect = false;
  bool daemonRunning = true;
  bool systemWide = false;
  int offerStatus = 0;
  // Set: the framework's part of the input method is not installed.
  std::string missing;

  std::vector<InputSource> sources(const std::string& bundleID) const override;
  std::optional<bool> isEnabled(const InputSource& source) const override;
  bool providesSystemWide(const std::string& bundleID) const override {
    return systemWide && bundleID == entriesBundleID;
  }
  RegistrationResult registerBundle(const std::filesystem::path& bundle) override;
  // Logs "offer system sources ID"; returns offerStatus.
  RegistrationResult offerSystemSources(const std::string& bundleID) override;
  void enable(const InputSource& source) override;
  void select(const InputSource& source) override;
  void disable(const InputSource& source) override;
  RegistrationResult unregisterBundle(const std::string& bundleID) override;
  ServingState servingState(const std::vector<InputSource>& sources) const override;
  std::string missingPart() const override { return missing; }

 private:
  Source* find(const std::string& id);
  Log& log_;
};

class FakeRunningCopies final : public RunningCopies {
 public:
  struct Copy {
    long pid;
    bool acceptsTerminate;
  };
  explicit FakeRunningCopies(Log& log) : log_(log) {}

  std::vector<Copy> copies;
  std::string bundleID = kDefaultInputMethodBundleID;

  std::vector<RunningCopy> running(const std::string& bundleID) const override;
  bool terminate(const RunningCopy& copy) override;
  void forceTerminate(const RunningCopy& copy) override;

 private:
  Log& log_;
};

class FakeDesktop final : public Desktop {
 public:
  explicit FakeDesktop(Log& log) : log_(log) {}
  bool openUrl(const std::string& url) override;
  void openInputSettings() override;
  void forgetSetupApp() override;

 private:
  Log& log_;
};

// A state watch that tells of a change when the test says so.
// A session whose evidence of its input-method framework is set by the test.
class FakeFrameworkProbe final : public FrameworkProbe {
 public:
  FrameworkEvidence shown;
  FrameworkEvidence evidence() const override { return shown; }
};

class FakeStateWatch final : public StateWatch {
 public:
  void onChange(std::function<void()> changed) override { changed_ = std::move(changed); }
  // Calls the function as the real watch does after another program's change.
  void change() {
    if (changed_) changed_();
  }
  bool followed() const { return static_cast<bool>(changed_); }

 private:
  std::function<void()> changed_;
};

// An Info.plist text with the given string keys.
std::string infoPlist(const std::map<std::string, std::string>& strings);

// A table whose every text is its own name in brackets.
UserTexts markedTexts();

// Everything a test needs to build an Installer over fakes, with the setup app at
// /Applications/Ruvelo.app carrying version 12, the home folder /home/user, the install folder
// ~/.local/share/ruvelo and an earlier version's folder ~/Library/Input Methods.
struct FakePlatform {
  Log log;
  FakeFileSystem files{log};
  FakeBundles bundles{files};
  FakeRegistry registry{log};
  FakeRunningCopies running{log};
  FakeDesktop desktop{log};
  PlistDict appInfo;
  // Texts unlike any platform's ("[installedAndEnabled]" and so on), so that a test sees which
  // entry of the table was shown.
  UserTexts texts = markedTexts();
  // The installer's traces (none unless a test names them) and whether the setup app is the
  // system's.
  std::vector<std::filesystem::path> traces;
  bool appManagedBySystem = false;
  Framework framework = Framework::ibus;

  static inline const std::filesystem::path kHome = "/home/user";
  static inline const std::filesystem::path kApp = "/Applications/Ruvelo.app";
  static inline const std::filesystem::path kInstallFolder = "/home/user/.local/share/ruvelo";
  static inline const std::filesystem::path kInstalled =
      "/home/user/.local/share/ruvelo/RuveloInput.app";
  static inline const std::filesystem::path kFormer =
      "/home/user/Library/Input Methods/RuveloInput.app";
  static inline const std::filesystem::path kCarried =
      "/Applications/Ruvelo.app/Contents/Library/InputMethods/RuveloInput.app";

  FakePlatform();
  Installer installer();
  // The CFBundleVersion of the installed copy, "none" when nothing is installed, "?" when
  // unreadable.
  std::string installedVersion() const;
};

}  // namespace ruvelo::setup::testing
