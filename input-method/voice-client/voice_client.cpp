/*
 * Carries voice commands out to the companion and its reports back, keeping a phase that can be
 * read without waiting. Commands pass through command(), which numbers them; incoming bytes pass
 * through received() and handle(). While acknowledged_ trails sent_, phase() gives the phase the
 * last command leads to, otherwise the one last reported. A failed and a retiring companion both
 * leave through endCompanion(), which resets this state. The generation_ counter lets timers and
 * the read loop notice that their companion is gone.
 */
#include "voice_client.h"

#include <utility>
#include <variant>

namespace ruvelo {

VoiceClient::VoiceClient(VoiceClientServices services) : services_(std::move(services)) {}

// The lifetime ends first, so guarded timers are dead before the connection is closed.
VoiceClient::~VoiceClient() {
  lifetime_.end();
  companion_.reset();
}

bool VoiceClient::isListening() const { return phase() == Phase::listening; }

void VoiceClient::start() {
  hideNotice();
  if (!ensureCompanion()) return;
  // The number is taken after ensureCompanion(), which sets sent_ to 0 for a fresh companion, so
  // its first command is 1.
  command(link::StartVoice{sent_ + 1}, Phase::listening);
}

void VoiceClient::finish() {
  if (companion_ == nullptr) return;
  command(link::FinishVoice{sent_ + 1}, Phase::writing);
}

void VoiceClient::cancel() {
  if (companion_ == nullptr) return;
  command(link::CancelVoice{sent_ + 1}, Phase::idle);
}

void VoiceClient::showLayout() {
  hideNotice();
  // Carries no number, so it changes no phase and sets no answer timer.
  if (ensureCompanion()) send(link::ShowLayout{});
}

void VoiceClient::prepare() { ensureCompanion(); }

void VoiceClient::prepareAfter(DispatchDelay delay) {
  services_.dispatch.postMainAfter(delay, lifetime_.guard([this] { prepare(); }));
}

void VoiceClient::command(link::EngineMessage message, Phase next) {
  const bool expectsAnswer = !std::holds_alternative<link::StartVoice>(message);
  // On failure fail() has already reset the counters, so sent_ must not be raised here.
  if (!send(message)) return;
  ++sent_;
  expected_ = next;
  if (services_.phaseChanged) services_.phaseChanged();
  if (!expectsAnswer) return;
  // A finish or cancel must be acknowledged in time: the user is waiting for the text, or for
  // the microphone to stop.
  services_.dispatch.postMainAfter(
      kAnswerTime, lifetime_.guard([this, generation = generation_, command = sent_] {
        // With command 2 sent, an acknowledgement of 2 or more passes; 1 ends the companion,
        // unless another generation has begun.
        if (generation == generation_ && companion_ && acknowledged_ < command) {
          fail("did not answer a command");
        }
      }));
}

bool VoiceClient::ensureCompanion() {
  if (companion_) return true;
  companion_ = services_.companions.launch(CompanionEvents{
      .received = [this](std::span<const std::uint8_t> bytes) { received(bytes); },
      .ended = [this] { fail("ended"); },
  });
  // No phaseChanged is needed here: without a companion the phase is already idle.
  if (!companion_) {
    if (services_.log) services_.log("the voice companion could not be started");
    showNotice();
    return false;
  }
  ++generation_;
  reader_ = {};
  greeted_ = false;
  sent_ = acknowledged_ = 0;
  expected_ = reported_ = Phase::idle;
  return true;
}

bool VoiceClient::send(const link::EngineMessage& message) {
  if (!companion_) return false;
  if (companion_->send(link::frameOf(message))) return true;
  fail("left too much unread");
  return false;
}

void VoiceClient::received(std::span<const std::uint8_t> bytes) {
  reader_.append(bytes);
  const std::uint64_t generation = generation_;
  // A message may end the companion (and a new one may start): stop reading its bytes then.
  while (companion_ && generation == generation_) {
    std::optional<link::CompanionMessage> message = reader_.next();
    if (!message) break;
    handle(*message);
  }
  // The fault is read only when no message is left and the same companion still runs, since
  // endCompanion() replaces the reader.
  if (companion_ && generation == generation_ && reader_.fault()) {
    fail(link::describe(*reader_.fault()));
  }
}

void VoiceClient::handle(const link::CompanionMessage& message) {
  // The first message must be a hello with our protocol version. Commands do not wait for it; only
  // incoming messages do.
  if (!greeted_) {
    const auto* hello = std::get_if<link::Hello>(&message);
    if (hello == nullptr) return fail("spoke before saying hello");
    if (hello->version != link::kProtocolVersion) return fail("speaks another protocol version");
    greeted_ = true;
    return;
  }
  std::visit(
      [this](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, link::PhaseReport>) {
          phaseReported(m);
        } else if constexpr (std::is_same_v<M, link::FinalText>) {
          if (services_.type) services_.type(m.text);
        } else if constexpr (std::is_same_v<M, link::ShowAuxiliaryText>) {
          if (services_.auxiliaryText) services_.auxiliaryText(m.text);
        } else if constexpr (std::is_same_v<M, link::HideAuxiliaryText>) {
          if (services_.auxiliaryText) services_.auxiliaryText(std::nullopt);
        } else if constexpr (std::is_same_v<M, link::RetireRequest>) {
          retire();
        } else {
          // A second hello, or an answer to a probe never asked for.
          fail("sent a message out of turn");
        }
      },
      message);
}

void VoiceClient::phaseReported(const link::PhaseReport& report) {
  // With sent_ 3 and acknowledged_ 1, a report for 2 is accepted but phase() keeps the expected
  // phase, 3 lets the reported one through, and 0 or 4 ends the companion. Repeating the current
  // number is valid, as the phase can change again without a new command.
  if (report.acknowledged > sent_ || report.acknowledged < acknowledged_) {
    return fail("acknowledged a command never sent");
  }
  // Read before the counters move. A finish already shows writing, so a report that confirms
  // writing calls nobody.
  const bool listeningBefore = isListening();
  const Phase before = phase();
  acknowledged_ = report.acknowledged;
  reported_ = report.phase;
  if ((phase() != before || isListening() != listeningBefore) && services_.phaseChanged) {
    services_.phaseChanged();
  }
}

void VoiceClient::retire() {
  // Only an idle session goes: a request that crossed a command is forgotten (the companion asks
  // again after its next use).
  if (acknowledged_ < sent_ || reported_ != Phase::idle) return;
  // The phase is idle before and after, so neither a notice nor phaseChanged follows.
  endCompanion();
  // Not from inside the old companion's event.
  services_.dispatch.postMain(lifetime_.guard([this] { prepare(); }));
}

void VoiceClient::fail(const char* why) {
  if (services_.log) services_.log(std::string("the voice companion ") + why + "; it was stopped");
  // State is reset before the callbacks below, so they already see the idle phase.
  endCompanion();
  showNotice();
  if (services_.phaseChanged) services_.phaseChanged();
}

void VoiceClient::endCompanion() {
  companion_.reset();
  ++generation_;
  reader_ = {};
  greeted_ = false;
  sent_ = acknowledged_ = 0;
  expected_ = reported_ = Phase::idle;
}

void VoiceClient::showNotice() {
  // Each notice gets a new number. If notice 1 is hidden and notice 2 goes up, the first timer
  // compares 1 with 2 and leaves the newer text alone.
  notice_ = ++notices_;
  if (services_.auxiliaryText) services_.auxiliaryText(services_.stoppedText);
  services_.dispatch.postMainAfter(kNoticeTime, lifetime_.guard([this, notice = notice_] {
    if (notice == notice_) hideNotice();
  }));
}

void VoiceClient::hideNotice() {
  // Without this check, a start would also take down auxiliary text that the companion itself had
  // put up.
  if (notice_ == 0) return;
  notice_ = 0;
  if (services_.auxiliaryText) services_.auxiliaryText(std::nullopt);
}

}  // namespace ruvelo
