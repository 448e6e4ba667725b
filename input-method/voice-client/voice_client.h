#pragma once
// VoiceClient: voice typing as the input method sees it when the session runs in a companion
// process (RuveloVoice: capture, recogniser, panel and layout window). It is the controllers'
// VoiceControl: the voice keys and the menu become numbered commands to the companion, and what
// the companion reports comes back as the phase the keys and the menu read, final texts to type,
// and the auxiliary text that stands in for the panel without a display.
//
// The main thread never waits for the companion. A command changes the phase the keys see at
// once (the phase it leads to); the companion's reports take over again once it has acknowledged
// every command sent. Everything the companion sends is outside input: frames are checked by the
// link's reader, and a companion that breaks the protocol, says hello with another version, falls
// silent on a finish or cancel for kAnswerTime, or leaves too much unread is killed. Whenever a
// companion ends without being asked to, the phase goes back to idle, the user is told (the
// stopped text, as auxiliary text, until the next voice command or kNoticeTime), and the next
// voice command starts a new one.
//
// A companion is started ahead of its first use (prepare, prepareAfter), so that the first Alt+V
// finds it running. One whose recogniser has been let go asks to retire; when voice typing is idle
// it is ended and a fresh one, holding no model, is started in its place.
//
// Thread: main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "companion_launcher.h"
#include "dispatch.h"
#include "lifetime.h"
#include "link_frames.h"
#include "voice_control.h"

namespace ruvelo {

struct VoiceClientServices {
  // Main-thread timers. Must outlive the client.
  Dispatcher& dispatch;
  // Starts companions. Must outlive the client.
  CompanionLauncher& companions;
  // Types a final text where the user is typing.
  std::function<void(std::string_view)> type;
  // Shows a text where the user is typing, or takes it down (nullopt).
  std::function<void(const std::optional<std::string>&)> auxiliaryText;
  // Told after every change of the phase the keys and the menu see.
  std::function<void()> phaseChanged;
  // What the user is told when a companion ended unexpectedly.
  std::string stoppedText;
  // Told why a companion was stopped or could not start, for the program's log; may be empty.
  std::function<void(const std::string&)> log;
};

class VoiceClient final : public VoiceControl {
 public:
  // How long a finish or cancel may go unacknowledged.
  static constexpr DispatchDelay kAnswerTime = std::chrono::seconds(10);
  // How long the stopped text stays up at most.
  static constexpr DispatchDelay kNoticeTime = std::chrono::seconds(20);

  explicit VoiceClient(VoiceClientServices services);
  // Ends the companion.
  ~VoiceClient() override;
  VoiceClient(const VoiceClient&) = delete;
  VoiceClient& operator=(const VoiceClient&) = delete;

  bool isListening() const override;
  void start() override;
  void finish() override;
  void cancel() override;
  // "Show Keyboard Layout": the companion shows the layout window.
  void showLayout();

  // Starts a companion now unless one runs.
  void prepare();
  void prepareAfter(DispatchDelay delay);

  bool hasCompanion() const { return companion_ != nullptr; }

 private:
  using Phase = link::VoicePhase;

  // Sends a numbered command, expecting `next` as the phase it leads to.
  void command(link::EngineMessage message, Phase next);
  bool ensureCompanion();
  bool send(const link::EngineMessage& message);
  void received(std::span<const std::uint8_t> bytes);
  void handle(const link::CompanionMessage& message);
  void phaseReported(const link::PhaseReport& report);
  void retire();
  // Ends the companion as broken and tells the user.
  void fail(const char* why);
  void endCompanion();
  void showNotice();
  void hideNotice();
  Phase phase() const { return acknowledged_ < sent_ ? expected_ : reported_; }

  VoiceClientServices services_;
  std::unique_ptr<CompanionConnection> companion_;
  link::CompanionFrameReader reader_;
  // Counts companions, so that a timer set for one does nothing to the next.
  std::uint64_t generation_ = 0;
  bool greeted_ = false;
  std::uint32_t sent_ = 0;  // the last command number sent to this companion
  std::uint32_t acknowledged_ = 0;
  Phase expected_ = Phase::idle;  // where the last command sent leads
  Phase reported_ = Phase::idle;
  std::uint64_t notice_ = 0;  // the stopped text shown, counted; 0 while none is up
  std::uint64_t notices_ = 0;
  // Declared last: no callback or timer reaches a half-destroyed client.
  Lifetime lifetime_;
};

}  // namespace ruvelo
