// The companion's side of the voice link: the session runs on the input method's numbered
// commands, each acknowledged in the phase report that follows it; final texts go back in frames
// that fit; the companion asks to be retired once its recogniser is let go and the session idles.

#include "companion_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_capture.h"
#include "fake_platform.h"
#include "link_frames.h"
#include "manual_dispatcher.h"
#include "recording_panel.h"

namespace ruvelo {
namespace {

using link::PhaseReport;
using link::VoicePhase;
using Sent = std::vector<link::CompanionMessage>;
using namespace std::chrono_literals;

// The answer does not depend on the audio, so the tests here can deliver silence and still know
// the exact text that should come back.
class FixedRecogniser final : public Recogniser {
 public:
  explicit FixedRecogniser(std::string text) : text_(std::move(text)) {}
  std::string transcribe(std::span<const float>) override { return text_; }

 private:
  std::string text_;
};

class CompanionHostTest : public ::testing::Test {
 protected:
  // The services refer to the fixture's members, so a host must be gone before the fixture is. The
  // recognised text is read when the recogniser is built: a test that wants another text has to
  // set it before it dictates. Without withProbe the probe function is empty, which is how a host
  // learns that it should ignore probes.
  std::unique_ptr<CompanionHost> makeHost(bool withProbe = false) {
    return std::make_unique<CompanionHost>(CompanionServices{
        .dispatch = dispatch,
        .capture = capture,
        .permission = permission,
        .urls = urls,
        .recogniser = [this] { return std::make_shared<FixedRecogniser>(recognised); },
        .phraseCut = {},
        .panel = testing::recordingPanelFactory(panel),
        .texts = {},
        .recogniserKeepAlive = 5min,
        .recogniserReleased = {},
        .send = [this](const link::CompanionMessage& message) { sent.push_back(message); },
        .showLayout = [this] { ++layoutShown; },
        .layoutVisible = [this] { return layoutVisible; },
        .probeSandbox = withProbe ? std::function<link::SandboxReport(std::uint16_t)>(
                                        [this](std::uint16_t port) {
                                          probedPort = port;
                                          return link::SandboxReport{true, true};
                                        })
                                  : nullptr,
    });
  }

  // The messages sent since the last call.
  Sent take() { return std::exchange(sent, {}); }

  // Start, some audio, finish, and the text delivered.
  void dictate(CompanionHost& host, std::uint32_t first) {
    // One dictation uses up two command numbers, first and first + 1, so a test that goes on with
    // the same host continues at first + 2.
    host.received(link::StartVoice{first});
    ASSERT_TRUE(capture.deliver(std::vector<float>(8000, 0.0f)));
    host.received(link::FinishVoice{first + 1});
    dispatch.settle();
  }

  testing::ManualDispatcher dispatch;
  testing::FakeCaptureBackend capture;
  testing::FakeMicrophonePermission permission;
  testing::RecordingUrlOpener urls;
  std::shared_ptr<testing::PanelRecord> panel = std::make_shared<testing::PanelRecord>();
  std::string recognised = "words";
  Sent sent;
  int layoutShown = 0;
  bool layoutVisible = false;
  std::optional<std::uint16_t> probedPort;
};

// The finish is acknowledged twice under number 2, once for writing and once for idle, because no
// newer command arrived in between. The final text follows the idle report.
TEST_F(CompanionHostTest, SaysHelloThenAcknowledgesEachCommandWithThePhaseItLedTo) {
  auto host = makeHost();
  EXPECT_EQ(take(), Sent{link::Hello{}});
  dictate(*host, 1);
  EXPECT_EQ(take(),
            (Sent{PhaseReport{1, VoicePhase::listening}, PhaseReport{2, VoicePhase::writing},
                  PhaseReport{2, VoicePhase::idle}, link::FinalText{"words"}}));
  EXPECT_FALSE(panel->visible);

  // Commands that change nothing are still acknowledged.
  host->received(link::CancelVoice{3});
  host->received(link::FinishVoice{4});
  EXPECT_EQ(take(), (Sent{PhaseReport{3, VoicePhase::idle}, PhaseReport{4, VoicePhase::idle}}));
}

TEST_F(CompanionHostTest, AStartThatCrossedTheSessionsOwnIsOnlyAcknowledged) {
  auto host = makeHost();
  host->received(link::StartVoice{1});
  host->received(link::StartVoice{2});
  // The second start gets its own phase report but must not open the capture again, which would
  // cut the running recording in two.
  EXPECT_EQ(capture.starts(), 1) << "the recording goes on";
  EXPECT_EQ(take(), (Sent{link::Hello{}, PhaseReport{1, VoicePhase::listening},
                          PhaseReport{2, VoicePhase::listening}}));
}

TEST_F(CompanionHostTest, AFinalTextLongerThanAFrameGoesInPiecesThatEndOnCharacters) {
  // Each round adds four characters of three bytes and a space, 13 bytes in all, and the line
  // after the loop adds 6 more. The text thus ends at most 19 bytes over the limit, which is why
  // two pieces are expected.
  recognised.clear();
  while (recognised.size() <= link::kMaxFinalTextBytes) recognised += "\u1019\u103C\u1014\u103A ";
  recognised += "\u1019\u102C";
  auto host = makeHost();
  dictate(*host, 1);
  std::string joined;
  int pieces = 0;
  for (const link::CompanionMessage& message : take()) {
    if (const auto* text = std::get_if<link::FinalText>(&message)) {
      ++pieces;
      // Each piece is a frame the input method accepts.
      link::CompanionFrameReader reader;
      reader.append(link::frameOf(message));
      EXPECT_TRUE(reader.next().has_value());
      joined += text->text;
    }
  }
  EXPECT_EQ(pieces, 2);
  // Joining the pieces must give back the very same bytes, so a cut may neither drop a character
  // nor add a separator.
  EXPECT_EQ(joined, recognised);
}

TEST_F(CompanionHostTest, AsksToRetireOnceTheRecogniserIsLetGoAndTheSessionIdles) {
  auto host = makeHost();
  dictate(*host, 1);
  take();
  // This is the keep-alive set in makeHost. Advancing the clock makes the release due, and
  // settling then runs the work it queued.
  dispatch.advance(5min);
  dispatch.settle();
  EXPECT_EQ(take(), Sent{link::RetireRequest{}});
  dispatch.advance(1h);
  dispatch.settle();
  EXPECT_TRUE(take().empty()) << "asked once";
}

// With the layout window open the request is put off and looked at again after kLayoutRecheck, so
// closing the window alone sends nothing until that time has passed.
TEST_F(CompanionHostTest, ARetirementWaitsForTheLayoutWindowAndIsForgottenAtTheNextStart) {
  auto host = makeHost();
  dictate(*host, 1);
  layoutVisible = true;
  dispatch.advance(5min);
  dispatch.settle();
  // Drops the messages of the dictation, so that the next take shows just what the recheck sent.
  take();
  layoutVisible = false;
  dispatch.advance(CompanionHost::kLayoutRecheck);
  EXPECT_EQ(take(), Sent{link::RetireRequest{}});

  // The next use loads the recogniser again; a request still waiting is dropped with the start.
  dictate(*host, 3);
  layoutVisible = true;
  dispatch.advance(5min);
  dispatch.settle();
  // Commands 3 and 4 went to the second dictation, so this start is number 5. It arrives while the
  // request is still waiting for the window to close, and the recheck below must then find nothing
  // to send.
  host->received(link::StartVoice{5});
  layoutVisible = false;
  dispatch.advance(CompanionHost::kLayoutRecheck);
  // The start's own phase report may be among these messages, so the test looks for the retire
  // request alone instead of expecting an empty list.
  for (const link::CompanionMessage& message : take()) {
    EXPECT_FALSE(std::holds_alternative<link::RetireRequest>(message));
  }
}

TEST_F(CompanionHostTest, LayoutAndProbeRequests) {
  auto host = makeHost();
  host->received(link::ShowLayout{});
  EXPECT_EQ(layoutShown, 1);
  host->received(link::ProbeSandbox{4242});
  // The hello is the only message, which also shows that ShowLayout is answered by no phase
  // report.
  EXPECT_EQ(take(), Sent{link::Hello{}}) << "a companion not started for tests ignores probes";

  auto probing = makeHost(true);
  // Takes away the second host's hello, since both hosts send into the same list.
  take();
  probing->received(link::ProbeSandbox{4242});
  EXPECT_EQ(probedPort, 4242);
  EXPECT_EQ(take(), (Sent{link::SandboxReport{true, true}}));
}

}  // namespace
}  // namespace ruvelo
