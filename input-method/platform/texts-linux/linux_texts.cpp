#include "linux_texts.h"

#include <cstdlib>
#include <sstream>

#include "switch_shortcuts.h"

namespace ruvelo {
namespace {

// "Super+Space" or "Super+Space or Ctrl+Space".
std::string joinedKeys(const std::vector<std::string>& keys) {
  std::string joined;
  for (const std::string& key : keys) {
    if (!joined.empty()) joined += " or ";
    joined += key;
  }
  return joined;
}

}  // namespace

bool namesGnome(const std::string& currentDesktops) {
  std::stringstream names(currentDesktops);
  std::string name;
  while (std::getline(names, name, ':')) {
    if (name == "GNOME" || name == "GNOME-Classic" || name == "GNOME-Flashback") return true;
  }
  return false;
}

UserTexts linuxTexts(const LinuxDesktopFacts& desktop) {
  const std::string inputMenu =
      desktop.gnome ? "the input menu in the top bar" : "the IBus menu in the panel";
  const std::string keys = joinedKeys(desktop.switchKeys);

  UserTexts texts;
  texts.setupSubtitle = "မြန်မာ ကီးဘုတ် · Burmese keyboard for Linux";
  texts.switchHowTo = keys.empty()
                          ? "Switch to Ruvelo from " + inputMenu + "."
                          : "Switch to Ruvelo with " + keys + ", or from " + inputMenu + ".";
  // U+25CC DOTTED CIRCLE carries each lone mark.
  texts.layoutHowTo =
      "Myanmar layout as on Windows: type \u25CCေ and \u25CCြ first, Ruvelo puts them in the right "
      "order.";
  texts.voiceHowTo =
      "Voice typing: press Alt+V, speak Burmese, then Return. It runs on your computer.";

  texts.demonstrationModel =
      "The demonstration model learnt from synthesised speech only: it shows how voice typing "
      "works, but it will not understand most real speakers.";

  texts.installedAndEnabled =
      keys.empty()
          ? "Done. Pick Ruvelo in " + inputMenu + " and start typing."
          : "Done. Pick Ruvelo in " + inputMenu + " (or press " + keys + ") and start typing.";
  texts.installedNotEnabled = desktop.gnome ? "Installed. Now add it in Settings \u2192 Keyboard "
                                              "\u2192 Input Sources \u2192 + \u2192 "
                                              "Burmese \u2192 Ruvelo."
                                            : "Installed. Now add it in IBus Preferences \u2192 "
                                              "Input Method \u2192 Add \u2192 Burmese "
                                              "\u2192 Ruvelo.";
  texts.removed = "Ruvelo was removed from your home folder.";
  texts.removedDeleteThisApp = " You can now delete this app's folder, Ruvelo.app.";
  texts.providedBySystem =
      "Installed for everyone on this computer by the ruvelo package, in /usr/lib/ruvelo.";
  texts.turnedOff =
      "Ruvelo is off and out of your input sources. The ruvelo package keeps it on this "
      "computer; sudo apt remove ruvelo removes it for everyone.";
  texts.leftoverCopy =
      "An older copy of Ruvelo is in your home folder (~/.local/share/ruvelo). The package's "
      "Ruvelo is used instead; remove the copy so that it does not come back if the package is "
      "removed.";
  texts.leftoverRemoved =
      "The copy in your home folder was removed. Ruvelo from the package stays as it was.";
  texts.inputSystemNotRunning =
      desktop.gnome
          ? "Ruvelo cannot type yet because IBus is not running. GNOME starts it when you log in: "
            "log out and back in, then press Install Ruvelo again."
          : "Ruvelo cannot type yet because IBus is not running. Choose IBus as your input method "
            "framework (run im-config -n ibus in a terminal), log out and back in, then press "
            "Install Ruvelo again.";
  texts.inputSystemNotOffering =
      "Ruvelo cannot type yet because IBus has not loaded it. Log out and back in, then press "
      "Install Ruvelo again.";

  texts.writingSubtitle = "Typing it in. On your computer, nothing is sent anywhere.";
  texts.microphonePermission =
      desktop.gnome
          ? "Allow Ruvelo to use the microphone in Settings \u2192 Privacy \u2192 Microphone."
          : "Allow Ruvelo to use the microphone in your desktop's privacy settings.";
  // At most two lines of the panel's subtitle.
  texts.microphoneNoSoundServer =
      "No sound server is running. Start PipeWire or PulseAudio (or log in again), then try again.";
  texts.microphoneNoInputDevice =
      "No microphone was found. Connect one or choose it in the sound settings, then try again.";
  texts.microphoneBusy = "The microphone is busy in another program. Close it, then try again.";
  texts.microphoneNotAnswering =
      "The sound server is not answering. Restart PipeWire or PulseAudio, then try again.";
  texts.microphoneServerLost =
      "The sound server stopped while recording. Start PipeWire or PulseAudio, then try again.";
  texts.voiceStopped = "Voice typing stopped unexpectedly. Press Alt+V to try again.";
  return texts;
}

LinuxDesktopFacts currentLinuxDesktop() {
  const char* current = std::getenv("XDG_CURRENT_DESKTOP");
  LinuxDesktopFacts desktop;
  desktop.gnome = current != nullptr && namesGnome(current);
  desktop.switchKeys = switchShortcuts(desktop.gnome);
  return desktop;
}

}  // namespace ruvelo
