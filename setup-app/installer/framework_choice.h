#pragma once
// Which input-method framework serves Ruvelo in the user's session, IBus or fcitx5, decided from
// what the session shows (FrameworkEvidence, gathered by a FrameworkProbe). The sources are asked
// in order, and the first that names exactly one framework decides:
//   1. the daemons running on the session bus (exactly one of them runs);
//   2. the session's environment: GTK_IM_MODULE, QT_IM_MODULE and XMODIFIERS, when every one of
//      them that names a framework names the same one;
//   3. im-config's choice: the user's ~/.xinputrc when it names one, else the system's
//      /etc/X11/xinit/xinputrc ("run_im fcitx5" or "run_im ibus"; "default", "auto" and the
//      others name none).
// When none decides (two daemons and nothing else, variables that disagree, nothing at all), IBus
// serves: it is Debian's default and what Ruvelo served before fcitx5.
// Thread-safety: pure functions; any thread.

#include <string>
#include <string_view>

namespace ruvelo::setup {

enum class Framework { ibus, fcitx5 };

// "ibus" or "fcitx5", as --status prints it.
const char* frameworkName(Framework framework);

struct FrameworkEvidence {
  bool ibusRunning = false;    // an IBus daemon owns its name (not fcitx5's IBus frontend)
  bool fcitx5Running = false;  // fcitx5 owns org.fcitx.Fcitx5
  std::string gtkIMModule;     // the variables' values; empty when unset
  std::string qtIMModule;
  std::string xModifiers;
  std::string userIMConfig;    // the text of ~/.xinputrc; empty when missing
  std::string systemIMConfig;  // the text of /etc/X11/xinit/xinputrc; empty when missing
};

// The framework an im-module variable's value or an XMODIFIERS value ("@im=fcitx") names, if any.
enum class Named { none, ibus, fcitx5 };
Named namedByModule(std::string_view value);
Named namedByXModifiers(std::string_view value);
// The framework of the last "run_im NAME" line of an im-config file.
Named namedByIMConfig(std::string_view fileText);

Framework chooseFramework(const FrameworkEvidence& evidence);

// Gathers the evidence of the current session.
class FrameworkProbe {
 public:
  virtual ~FrameworkProbe() = default;
  virtual FrameworkEvidence evidence() const = 0;
};

}  // namespace ruvelo::setup
