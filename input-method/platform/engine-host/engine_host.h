#pragma once
// EngineHost: the input method's process-wide state, one object that the server makes once it is
// connected to IBus and keeps while its main loop runs. It owns the input host of the engine
// sessions' controllers (input_host.h: the controller being typed into and the menu's commands)
// and the client side of voice typing (VoiceClient), whose companions come from the launcher it
// is given. The companion's final texts are typed into the input host's current controller;
// "Show Keyboard Layout" goes to the companion, "About Ruvelo…" to the host's setup command.
//
// Thread: main thread only.

#include <functional>
#include <optional>
#include <string>

#include "companion_launcher.h"
#include "dispatch.h"
#include "input_host.h"
#include "user_texts.h"
#include "voice_client.h"

namespace ruvelo::app {

// What the host is made of. Every referenced service must outlive the host.
struct EngineHostServices {
  Dispatcher& dispatch;
  CompanionLauncher& companions;
  // The user's texts in the platform's words.
  UserTexts texts;
  // Shows a text where the user types (IBus auxiliary text), or takes it down.
  std::function<void(const std::optional<std::string>&)> auxiliaryText;
  // Told after every phase change, so that the menus can show the voice item's new title.
  std::function<void()> phaseChanged;
  // "About Ruvelo…".
  std::function<void()> openSetup;
  // Why voice typing's companion was stopped, for the program's log.
  std::function<void(const std::string&)> log;
};

class EngineHost {
 public:
  explicit EngineHost(EngineHostServices services);
  // Ends the companion. The controllers of its input host must be gone.
  ~EngineHost();
  EngineHost(const EngineHost&) = delete;
  EngineHost& operator=(const EngineHost&) = delete;

  InputHost& input() { return input_; }
  VoiceClient& voice() { return voice_; }
  const UserTexts& texts() const { return texts_; }

 private:
  UserTexts texts_;
  InputHost input_;
  VoiceClient voice_;
};

}  // namespace ruvelo::app
