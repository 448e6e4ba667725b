#pragma once
// The voice session's small desktop services on Linux.
//
// Microphone permission: Linux desktops have no per-application microphone permission (access is
// the sound server's), so the answer is always "authorized" and a request is granted at once.
//
// Opening URLs: web and file addresses go to the desktop's opener (xdg-open, else gio open), run
// directly with the address as its own argument, never through a shell. The macOS settings links
// ("x-apple.systempreferences:...") mean nothing here. The microphone privacy link opens the
// desktop's sound settings, where the input device and its level are chosen: GNOME's
// "gnome-control-center sound", Plasma's "systemsettings kcm_pulseaudio", or pavucontrol's input
// tab, whichever this desktop has (the current desktop's own first). With none of them, or for any
// other settings link, nothing is opened.
//
// Threads: main thread. The opened program runs on its own; it is not waited for.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "microphone_permission.h"
#include "url_opener.h"

namespace ruvelo {

class AlwaysAuthorizedMicrophone final : public MicrophonePermission {
 public:
  MicrophoneAuthorization status() override { return MicrophoneAuthorization::authorized; }
  void request(std::function<void(bool)> completion) override {
    if (completion) completion(true);
  }
};

// Starts argv[0] (looked up in PATH) with the given arguments, detached; false when it could not
// be started. The child is reaped in the background.
bool spawnDetached(const std::vector<std::string>& argv);

// The full path of `program` found in PATH, or nothing.
std::optional<std::string> findProgram(std::string_view program);

class DesktopUrlOpener final : public UrlOpener {
 public:
  struct Environment {
    std::function<bool(std::string_view program)> has;  // is the program installed?
    std::function<bool(const std::vector<std::string>& argv)> spawn;
    std::string desktop;  // XDG_CURRENT_DESKTOP
  };

  // The real environment: PATH lookup, spawnDetached, $XDG_CURRENT_DESKTOP.
  DesktopUrlOpener();
  explicit DesktopUrlOpener(Environment environment) : env_(std::move(environment)) {}

  void open(std::string_view url) override;

  // The command that open would run for `url`, or nothing.
  std::optional<std::vector<std::string>> commandFor(std::string_view url) const;

 private:
  Environment env_;
};

}  // namespace ruvelo
