#pragma once
// UserTexts: every text a user reads that depends on the desktop the programs run on, because it
// names its keys, its menus, its settings or the computer itself. The member initializers are the
// product's original wording (written for a Mac); a platform layer fills the table with its own
// words (the Linux one: linux_texts.h) and hands it to the setup app, the installer's messages and
// the voice session and panel. Texts that read the same everywhere stay where they are used.
//
// To add a text: add a member here with its default wording, word it in the platform layers, and
// take it from the table where it is shown.
//
// Thread-safety: a plain value; copy it freely.

#include <initializer_list>
#include <string>

namespace ruvelo {

// Marks a text for translation where it is written, for a platform layer to translate where it is
// shown (xgettext's keyword N_; the text itself is unchanged).
constexpr const char* N_(const char* english) { return english; }

// text with each "%s" replaced by the next of values, in order, and each "%N$s" by the Nth (from
// 1), so that a translation may put them in another order. Never a printf format: a value holding
// "%s" stays as it is, and a placeholder without a value stays as written.
inline std::string filled(const std::string& text, std::initializer_list<std::string> values) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t index = next;
    std::size_t length = 0;
    if (text.compare(at, 2, "%s") == 0) {
      length = 2;
    } else if (at + 3 < text.size() && text[at] == '%' && text[at + 1] >= '1' &&
               text[at + 1] <= '9' && text.compare(at + 2, 2, "$s") == 0) {
      index = static_cast<std::size_t>(text[at + 1] - '1');
      length = 4;
    }
    if (length > 0 && index < values.size()) {
      out += *(values.begin() + index);
      if (length == 2) ++next;
      at += length;
    } else {
      out += text[at++];
    }
  }
  return out;
}

struct UserTexts {
  // Translates a text marked with N_ (or written as tr("...")) into the user's language; the
  // text itself when there is no translation or no translator (the default).
  std::string (*translator)(const char* english) = nullptr;
  std::string tr(const char* english) const {
    return translator != nullptr ? translator(english) : std::string(english);
  }

  // The setup window: the subtitle under "Ruvelo" and the three how-to rows.
  std::string setupSubtitle = "မြန်မာ ကီးဘုတ် · Burmese keyboard for Mac";
  std::string switchHowTo =
      "Switch to Ruvelo with \U0001F310 or \u2303Space, or from the input menu in the menu bar.";
  std::string layoutHowTo =
      "Myanmar layout as on Windows: type ေ and ြ first, Ruvelo puts them in the right order.";
  std::string voiceHowTo =
      "Voice typing: press \u2325V, speak Burmese, then Return. It runs on your Mac.";

  // The setup window: which input system serves Ruvelo.
  std::string frameworkNote = "Ruvelo types through macOS's input sources.";

  // The setup window, while the demonstration model is in use: what that model can and cannot do.
  std::string demonstrationModel =
      "The demonstration model learnt from synthesised speech only: it shows how voice typing "
      "works on your Mac, but it will not understand most real speakers.";

  // The installer's messages, in the window and on the command line.
  std::string installedAndEnabled =
      "Done. Pick Ruvelo in the input menu (or press \u2303Space) and start typing.";
  std::string installedNotEnabled =
      "Installed. If macOS asks, allow Ruvelo. Then add it in Keyboard Settings \u2192 Text Input "
      "\u2192 Input Sources \u2192 + \u2192 Burmese.";
  std::string removed = "Ruvelo was removed.";
  // Added to `removed` when this setup app is the user's own copy, not one the system manages.
  std::string removedDeleteThisApp = " You can drag this app to the Bin.";
  // When the system provides the input method for every user (a package): what the window says
  // of it, the message after turning it off, a copy in the user's own folder that is not used
  // while the system's is there, and the message after removing that copy.
  std::string providedBySystem = "Ruvelo is installed for everyone on this computer.";
  std::string turnedOff = "Ruvelo is off. It stays installed for everyone on this computer.";
  std::string leftoverCopy =
      "An older copy of Ruvelo is in your home folder. It is not used while Ruvelo is installed "
      "for everyone; remove it so that it does not come back later.";
  std::string leftoverRemoved =
      "The copy in your home folder was removed. Ruvelo for everyone stays as it was.";
  // Installed and enabled, but the input system cannot serve Ruvelo yet: what is missing and what
  // to do (the input system is not running; it runs but has not loaded Ruvelo). The %s is the
  // name of the button that installs or turns on Ruvelo, as the setup window shows it.
  std::string inputSystemNotRunning =
      "Ruvelo cannot type yet because the input system is not running. Log out and back in, then "
      "press %s again.";
  std::string inputSystemNotOffering =
      "Ruvelo cannot type yet because the input system has not loaded it. Log out and back in, "
      "then press %s again.";

  // The voice panel: the subtitles while listening and while writing, and its messages.
  std::string listeningSubtitle = "Speak Burmese. Return or Done to type it, Esc to cancel.";
  std::string writingSubtitle = "Typing it in. On your Mac, nothing is sent anywhere.";
  std::string microphonePermission =
      "Allow Ruvelo to use the microphone in System Settings \u2192 Privacy & Security \u2192 "
      "Microphone.";
  std::string microphoneFailed = "The microphone could not start.";
  // Why the microphone could not start, when the capture layer knows.
  std::string microphoneNoSoundServer =
      "The microphone could not start: the sound system is not running.";
  std::string microphoneNoInputDevice =
      "The microphone could not start: no microphone is connected.";
  std::string microphoneBusy = "The microphone could not start: another program is using it.";
  std::string microphoneNotAnswering =
      "The microphone could not start: the sound system is not answering.";
  // The microphone failed while recording; what was recorded until then is still typed.
  std::string microphoneServerLost = "The microphone stopped: the sound system went away.";
  // Followed by the capture layer's own reason when it names none of the causes above.
  std::string microphoneStopped = "The microphone stopped.";
  // Voice typing's process ended unexpectedly (the panel went with it): shown where the user types.
  std::string voiceStopped = "Voice typing stopped unexpectedly. Press \u2325V to try again.";
};

}  // namespace ruvelo
