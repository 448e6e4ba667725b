#pragma once
// The desktop on Linux: addresses open with the default handler (GIO), the input-source settings are
// fcitx5's configuration tool when fcitx5 serves Ruvelo, else GNOME's keyboard panel where
// installed, otherwise the IBus preferences; programs are started directly from an argument list,
// never through a shell.
// Thread-safety: main thread only.

#include <filesystem>
#include <string>
#include <vector>

#include "platform.h"

namespace ruvelo::setup {

class LinuxDesktop final : public Desktop {
 public:
  // searchPath: the folders searched for the settings programs (PATH when empty); fcitx5: whether
  // fcitx5 serves Ruvelo; applicationsFolder: where the setup app's own entry is
  // (userApplicationsFolder() when empty).
  explicit LinuxDesktop(std::string searchPath = {}, bool fcitx5 = false,
                        std::filesystem::path applicationsFolder = {})
      : searchPath_(std::move(searchPath)),
        fcitx5_(fcitx5),
        applicationsFolder_(std::move(applicationsFolder)) {}

  bool openUrl(const std::string& url) override;
  void openInputSettings() override;
  void forgetSetupApp() override;

  // The program and arguments openInputSettings starts; empty when the desktop has none.
  std::vector<std::string> inputSettingsCommand() const;

 private:
  std::string searchPath_;
  bool fcitx5_;
  std::filesystem::path applicationsFolder_;
};

// Writes the desktop entry "com.ruvelo.mac.desktop" that starts program into the user's
// applications folder (XDG data home), so the input method can find the setup app by its bundle
// identifier. Leaves an identical entry untouched. Returns why it could not be written (a program
// path no desktop entry can start, a write that failed), empty on success; a failed write leaves
// nothing behind.
std::string registerSetupApp(const std::filesystem::path& program,
                             const std::filesystem::path& applicationsFolder);
std::filesystem::path userApplicationsFolder();
// Removes "com.ruvelo.mac.desktop" from applicationsFolder when a setup app wrote it
// (registerSetupApp: it starts Contents/MacOS/Ruvelo of a bundle); an entry of another kind, such
// as one the user edited to start the package's ruvelo-setup, stays. True when one was removed.
bool unregisterSetupApp(const std::filesystem::path& applicationsFolder);

// True when a system applications folder (XDG data dirs) already has "com.ruvelo.mac.desktop", as
// the Debian package installs it. The setup app then writes no entry of its own: a user's copy
// would shadow the package's and outlive its removal.
bool systemProvidesSetupApp();

// Where the input method is installed for this user: XDG data home / ruvelo.
std::filesystem::path userInstallFolder();

// The folders Ruvelo's programs fill by themselves in the home folder: the Qt caches of the input
// method and of the setup app under either name it is started by (XDG cache home / RuveloInput,
// Ruvelo, ruvelo-setup) and the remembered window places (XDG state home / ruvelo).
std::vector<std::filesystem::path> userTraceFolders();

// True when the bundle is the system's to manage (the package's, under /usr, or one in a folder
// this user cannot change), so the user has no copy of it to delete.
bool isManagedBySystem(const std::filesystem::path& bundle);

}  // namespace ruvelo::setup
