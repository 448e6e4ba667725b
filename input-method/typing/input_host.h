#pragma once
// InputHost: what the input controllers of one program share, owned by the program's host object
// (the engine host in RuveloInput; a command or a test makes its own): which controller the user
// is typing into, the voice typing session, and the menu's commands. A controller is given its
// host when it is made; a controller without one types but has no voice keys, no voice menu item
// and no commands.
//
// Thread: main thread only.

#include <functional>
#include <string_view>
#include <utility>

#include "voice_control.h"

namespace ruvelo {

class InputController;

struct InputCommands {
  // The voice typing session; null: no voice keys and no voice menu item. Not owned: it must
  // outlive the host or be cleared first (setVoice(nullptr)).
  VoiceControl* voice = nullptr;
  // "About Ruvelo…" (opens the setup app or the web page); empty does nothing.
  std::function<void()> openSetup;
  // "Show Keyboard Layout" (shows the layout window); empty does nothing.
  std::function<void()> showLayout;
};

class InputHost {
 public:
  explicit InputHost(InputCommands commands = {}) : commands_(std::move(commands)) {}
  InputHost(const InputHost&) = delete;
  InputHost& operator=(const InputHost&) = delete;

  // The controller that most recently handled a key event, was activated or had its voice typing
  // menu item chosen; null when there is none or it has been destroyed.
  InputController* current() const { return current_; }

  VoiceControl* voice() const { return commands_.voice; }
  void setVoice(VoiceControl* voice) { commands_.voice = voice; }
  void openSetup() const;
  void showLayout() const;

  // Types recognised text where the user is typing: commitAll, then give, on current(); nothing
  // when there is no current controller.
  void typeIntoCurrent(std::string_view utf8);

 private:
  friend class InputController;
  void makeCurrent(InputController* controller) { current_ = controller; }
  void forget(const InputController* controller) {
    if (current_ == controller) current_ = nullptr;
  }

  InputCommands commands_;
  InputController* current_ = nullptr;
};

}  // namespace ruvelo
