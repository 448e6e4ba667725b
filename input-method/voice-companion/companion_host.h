#pragma once
// CompanionHost: the voice companion's process-wide state. It owns the voice typing session and
// runs it on the input method's commands (voice_link: start, finish, cancel, each acknowledged in
// the phase report that follows it), reports every phase change, sends each final text to be
// typed (in several frames when it is longer than one allows), and asks to be retired once the
// session has let its recogniser go and is idle (not while the layout window shows), so that the
// input method can replace the process with a fresh one that holds no model.
//
// Thread: main thread only (the session's work queue reaches it through the dispatcher).

#include <cstdint>
#include <functional>

#include "link_messages.h"
#include "voice_typing.h"

namespace ruvelo {

struct CompanionServices {
  // What the voice session runs on (its `type` and `recogniserReleased` are the host's).
  Dispatcher& dispatch;
  CaptureBackend& capture;
  MicrophonePermission& permission;
  UrlOpener& urls;
  RecogniserFactory recogniser;
  PhraseCutter phraseCut;
  PanelWindowFactory panel;
  UserTexts texts;
  DispatchDelay recogniserKeepAlive = kDefaultRecogniserKeepAlive;
  // Told on the work queue after the recogniser was let go (the program returns the memory).
  std::function<void()> recogniserReleased;

  // Sends a message to the input method.
  std::function<void(const link::CompanionMessage&)> send;
  // "Show Keyboard Layout", and whether the layout window shows; empty without windows.
  std::function<void()> showLayout;
  std::function<bool()> layoutVisible;
  // Answers the tests' sandbox probe; empty in a companion that ignores probes.
  std::function<link::SandboxReport(std::uint16_t port)> probeSandbox;
};

class CompanionHost {
 public:
  // How long a wanted retirement waits while the layout window shows before looking again.
  static constexpr DispatchDelay kLayoutRecheck = std::chrono::minutes(1);

  // Says hello to the input method.
  explicit CompanionHost(CompanionServices services);
  // Cancels a recording.
  ~CompanionHost();
  CompanionHost(const CompanionHost&) = delete;
  CompanionHost& operator=(const CompanionHost&) = delete;

  void received(const link::EngineMessage& message);

  VoiceTyping& voice() { return voice_; }

 private:
  void command(std::uint32_t number, const std::function<void()>& run);
  void reportPhase();
  void type(std::string_view text);
  void retireWhenIdle();

  CompanionServices services_;
  VoiceTyping voice_;
  VoiceState::ObserverId observer_ = 0;
  std::uint32_t acknowledged_ = 0;
  bool reportedSinceCommand_ = false;
  bool retireWanted_ = false;
  // Declared last: no task reaches a half-destroyed host.
  Lifetime lifetime_;
};

// The link's name for a session phase.
link::VoicePhase linkPhase(const Phase& phase);

}  // namespace ruvelo
