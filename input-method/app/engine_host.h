#pragma once
// EngineHost: the input method's process-wide state, one object that the server makes once it is
// connected to IBus and keeps while its event loop runs. It owns the input host of the engine
// sessions' controllers (input_host.h: the controller being typed into and the menu's commands),
// the voice typing session, whose panel comes from the factory it is given (a Qt window with a
// display, IBus auxiliary text without one), and the user's texts in the platform's words. The
// session's final texts are typed into the input host's current controller.
//
// Thread: main thread only.

#include <functional>

#include "capture.h"
#include "dispatch.h"
#include "input_host.h"
#include "microphone_permission.h"
#include "panel_window.h"
#include "recogniser.h"
#include "url_opener.h"
#include "user_texts.h"
#include "voice_state.h"
#include "voice_typing.h"

namespace ruvelo::app {

// What the host is made of. Every referenced service must outlive the host.
struct EngineHostServices {
  Dispatcher& dispatch;
  CaptureBackend& capture;
  MicrophonePermission& permission;
  UrlOpener& urls;
  RecogniserFactory recogniser;
  PhraseCutter phraseCut;
  PanelWindowFactory panel;
  // The user's texts in the platform's words.
  UserTexts texts;
  // Told on the work queue when an unused recogniser has been let go.
  std::function<void()> recogniserReleased;
  // How long an unused recogniser is kept.
  DispatchDelay recogniserKeepAlive = kDefaultRecogniserKeepAlive;
  // "About Ruvelo…" and "Show Keyboard Layout".
  std::function<void()> openSetup;
  std::function<void()> showLayout;
  // Told after every phase change, so that the menus can show the voice item's new title.
  std::function<void()> phaseChanged;
};

class EngineHost {
 public:
  explicit EngineHost(EngineHostServices services);
  // Cancels a recording. The controllers of its input host must be gone.
  ~EngineHost();
  EngineHost(const EngineHost&) = delete;
  EngineHost& operator=(const EngineHost&) = delete;

  InputHost& input() { return input_; }
  VoiceTyping& voice() { return voice_; }
  const UserTexts& texts() const { return texts_; }

 private:
  UserTexts texts_;
  InputHost input_;
  VoiceTyping voice_;
  VoiceState::ObserverId phaseObserver_ = 0;
};

}  // namespace ruvelo::app
