/*
 * Runs the voice session on numbered commands and turns its changes into link messages. Commands
 * enter through received(), and command() makes sure each one is acknowledged by a phase report.
 * Phase changes arrive through the observer, final texts through type(). A released recogniser
 * sets retireWanted_, which retireWhenIdle() holds until the session is idle and no layout window
 * shows.
 */
#include "companion_host.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "link_frames.h"

namespace ruvelo {

link::VoicePhase linkPhase(const Phase& phase) {
  switch (phase.kind()) {
    case Phase::Kind::idle:
      return link::VoicePhase::idle;
    case Phase::Kind::listening:
      return link::VoicePhase::listening;
    case Phase::Kind::writing:
      return link::VoicePhase::writing;
    case Phase::Kind::message:
      break;
  }
  return link::VoicePhase::message;
}

// services_ is initialised before voice_, so the session's parts are taken from the member; the
// recogniser, phraseCut and panel left in it are moved from and must not be used later.
CompanionHost::CompanionHost(CompanionServices services)
    : services_(std::move(services)),
      voice_(VoiceServices{
          .dispatch = services_.dispatch,
          .capture = services_.capture,
          .permission = services_.permission,
          .urls = services_.urls,
          .recogniser = std::move(services_.recogniser),
          .phraseCut = std::move(services_.phraseCut),
          .panel = std::move(services_.panel),
          .texts = services_.texts,
          .type = [this](std::string_view text) { type(text); },
          .recogniserReleased =
              [this] {
                if (services_.recogniserReleased) services_.recogniserReleased();
                // The release is told on the work queue, while retireWanted_ belongs to the main
                // thread, hence the post.
                services_.dispatch.postMain(lifetime_.guard([this] {
                  retireWanted_ = true;
                  retireWhenIdle();
                }));
              },
          .recogniserKeepAlive = services_.recogniserKeepAlive,
      }) {
  observer_ = voice_.state().observe([this](VoiceState::Property property) {
    if (property != VoiceState::Property::phase) return;
    // The idle report must go out before the retire request, because the client ignores a request
    // while its last reported phase is not idle.
    reportPhase();
    retireWhenIdle();
  });
  // Has to be the first message sent: the client stops a companion that says anything else before
  // it.
  services_.send(link::Hello{});
}

CompanionHost::~CompanionHost() {
  lifetime_.end();
  // Unobserved before the cancel, so the phase change it causes is not reported.
  voice_.state().unobserve(observer_);
  voice_.cancel();
}

void CompanionHost::received(const link::EngineMessage& message) {
  std::visit(
      [this](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, link::StartVoice>) {
          // Voice typing is in use again, so a pending retirement is dropped until the next
          // release.
          retireWanted_ = false;
          // A start that crossed the session's own start is only acknowledged.
          command(m.command, [this] {
            if (!voice_.isListening()) voice_.start();
          });
        } else if constexpr (std::is_same_v<M, link::FinishVoice>) {
          command(m.command, [this] { voice_.finish(); });
        } else if constexpr (std::is_same_v<M, link::CancelVoice>) {
          command(m.command, [this] { voice_.cancel(); });
        } else if constexpr (std::is_same_v<M, link::ShowLayout>) {
          if (services_.showLayout) services_.showLayout();
        } else if constexpr (std::is_same_v<M, link::ProbeSandbox>) {
          if (services_.probeSandbox) services_.send(services_.probeSandbox(m.port));
        }
      },
      message);
}

void CompanionHost::command(std::uint32_t number, const std::function<void()>& run) {
  // Set before run(), so reports raised inside it carry this number. If command 4 starts
  // listening, the observer sends 4 with listening and nothing follows; a finish that changes
  // nothing is acknowledged by the report below.
  acknowledged_ = number;
  reportedSinceCommand_ = false;
  run();
  // The acknowledgement, when the command changed no phase.
  if (!reportedSinceCommand_) reportPhase();
}

void CompanionHost::reportPhase() {
  reportedSinceCommand_ = true;
  services_.send(link::PhaseReport{acknowledged_, linkPhase(voice_.state().phase())});
}

void CompanionHost::type(std::string_view text) {
  for (std::string& piece : link::piecesOf(text, link::kMaxFinalTextBytes)) {
    services_.send(link::FinalText{std::move(piece)});
  }
}

void CompanionHost::retireWhenIdle() {
  if (!retireWanted_ || !voice_.state().phase().isIdle()) return;
  if (services_.layoutVisible && services_.layoutVisible()) {
    // retireWanted_ stays set while waiting, so the recheck, or an earlier return to idle, can
    // still send the request.
    services_.dispatch.postMainAfter(kLayoutRecheck, lifetime_.guard([this] { retireWhenIdle(); }));
    return;
  }
  // Cleared so that one release leads to at most one request.
  retireWanted_ = false;
  services_.send(link::RetireRequest{});
}

}  // namespace ruvelo
