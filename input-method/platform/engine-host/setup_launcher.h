#pragma once
// "About Ruvelo…": opens the setup app, found by its bundle identifier "com.ruvelo.mac", or else
// the product's web page.
//
// Where the setup app is looked for, in this order (the first one that starts wins):
//   1. The desktop entry "com.ruvelo.mac.desktop" in the applications folder of the XDG data home,
//      then of each XDG data dir. The setup app writes this entry when it installs the input
//      method. It is started with GIO (GDesktopAppInfo), which runs the entry's Exec line as an
//      argument list, never through a shell.
//   2. The setup bundle that carries this input method: when this bundle lies at
//      X/Contents/Library/InputMethods/RuveloInput.app and X/Contents/Info.plist names
//      "com.ruvelo.mac", the program X/Contents/MacOS/<CFBundleExecutable> (as in the build tree).
//   3. ~/Applications/Ruvelo.app, when its Info.plist names "com.ruvelo.mac".
// When none starts, the product page ("RVProductPage") is opened with the desktop's URL opener if
// it is a valid URI; otherwise nothing happens. Nothing is reported either way.
//
// Thread: main thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvelo::app {

struct SetupCandidate {
  enum class Kind { desktopEntry, program };
  Kind kind;
  std::filesystem::path path;

  bool operator==(const SetupCandidate&) const = default;
};

struct SetupSearch {
  std::vector<std::filesystem::path> dataDirs;  // XDG data home first, then the data dirs
  std::optional<std::filesystem::path> inputMethodBundle;  // this program's bundle root
  std::filesystem::path home;

  // The XDG folders and home of this process, and the given bundle.
  static SetupSearch fromEnvironment(std::optional<std::filesystem::path> inputMethodBundle);
};

// The places above that exist, in order.
std::vector<SetupCandidate> findSetupCandidates(const SetupSearch& search);

// Starts a candidate without a shell; false when it could not be started.
bool launchSetupCandidate(const SetupCandidate& candidate);

class SetupLauncher {
 public:
  using Launch = std::function<bool(const SetupCandidate&)>;
  using OpenUrl = std::function<void(std::string_view)>;

  SetupLauncher(SetupSearch search, std::string productPage, OpenUrl openUrl,
                Launch launch = launchSetupCandidate);

  // The "About Ruvelo…" command.
  void open() const;

 private:
  SetupSearch search_;
  std::string productPage_;
  OpenUrl openUrl_;
  Launch launch_;
};

}  // namespace ruvelo::app
