// The input method's side of voice typing against a fake companion: the phase the keys see
// without waiting for the companion, texts passed on, retirement, and every way a companion can
// fail, each ending it and telling the user once, with the next Alt+V starting a fresh one.

#include "voice_client.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_companion.h"
#include "manual_dispatcher.h"

namespace ruvelo {
namespace {

using link::VoicePhase;
using testing::FakeCompanion;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// The notice text handed to the client; comparing shown() with it tells a failure notice from a
// text the companion asked to show.
constexpr const char* kStopped = "[stopped]";

// Each service the client is given writes into a member here, so a test can read what was typed,
// shown and logged. Time and queued work move only when a test drives the manual dispatcher.
class VoiceClientTest : public ::testing::Test {
 protected:
  VoiceClientTest() {
    client = std::make_unique<VoiceClient>(VoiceClientServices{
        .dispatch = dispatch,
        .companions = launcher,
        .type = [this](std::string_view text) { typed.emplace_back(text); },
        .auxiliaryText =
            [this](const std::optional<std::string>& text) { auxiliary.push_back(text); },
        .phaseChanged = [this] { ++phaseChanges; },
        .stoppedText = kStopped,
        .log = [this](const std::string& line) { logged.push_back(line); },
    });
  }

  // A greeted companion, listening after the first start.
  FakeCompanion& listening() {
    // The start is command 1 and the report acknowledges it, so the next command a test gives is
    // number 2.
    client->start();
    FakeCompanion& companion = launcher.latest();
    companion.greet();
    companion.report(1, VoicePhase::listening);
    return companion;
  }

  // Empty both when nothing was ever shown and when the last call took the text down; a test that
  // must tell these apart looks at `auxiliary` itself.
  std::optional<std::string> shown() const {
    return auxiliary.empty() ? std::nullopt : auxiliary.back();
  }

  // `client` is declared last and so destroyed first, while the dispatcher, the launcher and the
  // lists its callbacks write to still exist.
  testing::ManualDispatcher dispatch;
  testing::FakeCompanionLauncher launcher;
  std::vector<std::string> typed;
  std::vector<std::optional<std::string>> auxiliary;
  std::vector<std::string> logged;
  int phaseChanges = 0;
  std::unique_ptr<VoiceClient> client;
};

// Nothing may be launched before the delay has run out. The one companion then takes three
// commands, numbered 1, 2 and 3 across starts and finishes alike.
TEST_F(VoiceClientTest, ACompanionIsPreparedAheadAndKeptForLaterUses) {
  client->prepareAfter(500ms);
  EXPECT_TRUE(launcher.launched.empty());
  dispatch.advance(500ms);
  ASSERT_EQ(launcher.launched.size(), 1u);
  launcher.latest().greet();
  client->start();
  client->finish();
  client->start();
  EXPECT_EQ(launcher.launched.size(), 1u);
  EXPECT_EQ(launcher.latest().sent,
            (std::vector<link::EngineMessage>{link::StartVoice{1}, link::FinishVoice{2},
                                              link::StartVoice{3}}));
}

// Commands and reports are matched by number: a report counts only if it acknowledges the latest
// command sent. After the finish (2), a report for 1 saying "listening" is out of date and must
// not change the phase. Once 3 is acknowledged, a second report with the same number is the
// companion's own change and is believed.
TEST_F(VoiceClientTest, TheKeysSeeACommandsPhaseAtOnceAndReportsOnlyOnceAllAreAcknowledged) {
  client->start();
  EXPECT_TRUE(client->isListening()) << "without waiting for the companion";
  FakeCompanion& companion = launcher.latest();
  companion.greet();
  client->finish();
  EXPECT_FALSE(client->isListening());
  // The report of the start crosses the finish: it must not make Return finish twice.
  companion.report(1, VoicePhase::listening);
  EXPECT_FALSE(client->isListening());
  companion.report(2, VoicePhase::writing);
  EXPECT_FALSE(client->isListening());
  // The companion's own changes (the panel's Done, the recorder filling) count once acknowledged.
  client->start();
  companion.report(3, VoicePhase::listening);
  EXPECT_TRUE(client->isListening());
  companion.report(3, VoicePhase::writing);
  EXPECT_FALSE(client->isListening());
  client->cancel();
  EXPECT_EQ(companion.sent.back(), link::EngineMessage(link::CancelVoice{4}));
}

// Final text goes to the `type` service and auxiliary text to its own; hiding arrives there as an
// empty optional. ShowLayout carries no command number, unlike the voice commands.
TEST_F(VoiceClientTest, FinalAndAuxiliaryTextsArePassedOn) {
  FakeCompanion& companion = listening();
  companion.reply(link::ShowAuxiliaryText{"Listening"});
  EXPECT_EQ(shown(), "Listening");
  companion.reply(link::FinalText{"မြန်မာ"});
  companion.reply(link::HideAuxiliaryText{});
  EXPECT_EQ(typed, std::vector<std::string>{"မြန်မာ"});
  EXPECT_EQ(shown(), std::nullopt);
  client->showLayout();
  EXPECT_EQ(companion.sent.back(), link::EngineMessage(link::ShowLayout{}));
}

// A retirement is granted only when the companion is idle and has acknowledged the latest command.
// The request is refused first during writing, then after start 3 went out while the last report
// was still for 2; it is granted once cancel 4 is acknowledged as idle. The replacement is
// launched from the dispatcher's main queue, hence runMain(), and is sent nothing until voice
// typing is used.
TEST_F(VoiceClientTest, AnIdleCompanionThatAsksToRetireIsReplacedByAFreshOne) {
  FakeCompanion& first = listening();
  client->finish();
  first.report(2, VoicePhase::writing);
  first.reply(link::RetireRequest{});
  EXPECT_FALSE(first.killed) << "not while the text is being written";
  first.report(2, VoicePhase::idle);
  client->start();
  first.reply(link::RetireRequest{});
  EXPECT_FALSE(first.killed) << "not when the request crossed a start";
  first.report(3, VoicePhase::listening);
  client->cancel();
  first.report(4, VoicePhase::idle);
  first.reply(link::RetireRequest{});
  EXPECT_TRUE(first.killed);
  EXPECT_EQ(shown(), std::nullopt) << "a retirement is not a failure";
  dispatch.runMain();
  ASSERT_EQ(launcher.launched.size(), 2u);
  EXPECT_FALSE(launcher.latest().killed);
  EXPECT_TRUE(launcher.latest().sent.empty());
}

// --- failures ---

Bytes header(std::uint32_t length, std::uint16_t type) {
  // A frame header is six bytes, low byte first: four of body length, then two of message type.
  // The length leaves out the header itself, so header(3, 103) gives 03 00 00 00 67 00 and three
  // body bytes follow.
  return {static_cast<std::uint8_t>(length),       static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24),
          static_cast<std::uint8_t>(type),         static_cast<std::uint8_t>(type >> 8)};
}

// `act` is a plain function pointer, so the lambdas in the table cannot capture; whatever a
// failure needs comes in through the three parameters.
struct FailureCase {
  const char* name;
  void (*act)(FakeCompanion& companion, VoiceClient& client, testing::ManualDispatcher& dispatch);
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Each act runs on a companion that has greeted and acknowledged command 1. That is why a report
// for 9 names a command never sent and one for 0 goes backwards. The oversized frame has no body
// at all: the announced length must be enough to end the companion, without waiting for the rest.
const FailureCase kFailures[] = {
    {"Killed", [](FakeCompanion& c, VoiceClient&, testing::ManualDispatcher&) { c.end(); }},
    {"Garbage",
     [](FakeCompanion& c, VoiceClient&, testing::ManualDispatcher&) {
       const Bytes garbage = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x99, 0x42};
       c.replyBytes(garbage);
     }},
    {"OversizedFrame", [](FakeCompanion& c, VoiceClient&,
                          testing::ManualDispatcher&) { c.replyBytes(header(0x7FFFFFFF, 103)); }},
    {"InvalidUtf8",
     [](FakeCompanion& c, VoiceClient&, testing::ManualDispatcher&) {
       Bytes bytes = header(3, 103);
       // The length is right and 'a' is valid; C0 AF is an overlong form that UTF-8 forbids, so
       // only the text check can reject this frame.
       bytes.insert(bytes.end(), {'a', 0xC0, 0xAF});
       c.replyBytes(bytes);
     }},
    {"SecondHello", [](FakeCompanion& c, VoiceClient&, testing::ManualDispatcher&) { c.greet(); }},
    {"UnaskedSandboxReport",
     [](FakeCompanion& c, VoiceClient&, testing::ManualDispatcher&) {
       c.reply(link::SandboxReport{true, true});
     }},
    {"AcknowledgesACommandNeverSent",
     [](FakeCompanion& c, VoiceClient&, testing::ManualDispatcher&) {
       c.report(9, VoicePhase::idle);
     }},
    {"AcknowledgementGoesBack", [](FakeCompanion& c, VoiceClient&,
                                   testing::ManualDispatcher&) { c.report(0, VoicePhase::idle); }},
    {"StopsReading",
     [](FakeCompanion& c, VoiceClient& client, testing::ManualDispatcher&) {
       // With the limit set to what was already taken, the companion accepts no further byte, and
       // the finish cannot be delivered.
       c.unreadLimit = c.bytesTaken;
       client.finish();
     }},
    {"FinishUnanswered",
     [](FakeCompanion&, VoiceClient& client, testing::ManualDispatcher& dispatch) {
       client.finish();
       // Advancing by exactly the answer time is enough to expire the wait;
       // AFinishAnsweredInTimeIsNotAFailure covers one millisecond less.
       dispatch.advance(VoiceClient::kAnswerTime);
     }},
    {"CancelUnanswered",
     [](FakeCompanion&, VoiceClient& client, testing::ManualDispatcher& dispatch) {
       client.cancel();
       dispatch.advance(VoiceClient::kAnswerTime);
     }},
};

class CompanionFailure : public VoiceClientTest,
                         public ::testing::WithParamInterface<FailureCase> {};

// Whatever the fault, the outcome must be the same: the companion is killed, listening ends, the
// notice replaces the text on show, nothing is typed and one line is logged. The fresh companion
// starts again at command 1, so no numbering carries over, and its StartVoice is already sent
// before it greets.
TEST_P(CompanionFailure, EndsItTellsTheUserAndTheNextAltVStartsAFreshOne) {
  FakeCompanion& companion = listening();
  companion.reply(link::ShowAuxiliaryText{"Listening"});
  // Reaching the listening state may already have been counted, so only an increase from here
  // shows that the failure was announced.
  const int changesBefore = phaseChanges;
  GetParam().act(companion, *client, dispatch);

  EXPECT_TRUE(companion.killed);
  EXPECT_FALSE(client->isListening());
  EXPECT_GT(phaseChanges, changesBefore) << "the menus learn that voice typing stopped";
  EXPECT_EQ(shown(), kStopped);
  EXPECT_TRUE(typed.empty());
  ASSERT_EQ(logged.size(), 1u) << "the log says why";
  EXPECT_EQ(logged[0].find("Listening"), std::string::npos) << "and never what was shown";

  client->start();
  EXPECT_EQ(shown(), std::nullopt) << "the next Alt+V takes the notice down";
  ASSERT_EQ(launcher.launched.size(), 2u);
  FakeCompanion& fresh = launcher.latest();
  EXPECT_EQ(fresh.sent, std::vector<link::EngineMessage>{link::StartVoice{1}});
  fresh.greet();
  fresh.report(1, VoicePhase::listening);
  EXPECT_TRUE(client->isListening());
  client->finish();
  fresh.report(2, VoicePhase::writing);
  fresh.reply(link::FinalText{"again"});
  EXPECT_EQ(typed, std::vector<std::string>{"again"});
}

INSTANTIATE_TEST_SUITE_P(Faults, CompanionFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& test) { return std::string(test.param.name); });

// After the answer an hour passes, so a deadline left running would fire and kill the companion.
// `auxiliary` must be empty, not merely end in nothing shown: a notice that came and went would
// fail too.
TEST_F(VoiceClientTest, AFinishAnsweredInTimeIsNotAFailure) {
  FakeCompanion& companion = listening();
  client->finish();
  dispatch.advance(VoiceClient::kAnswerTime - 1ms);
  companion.report(2, VoicePhase::writing);
  dispatch.advance(1h);
  EXPECT_FALSE(companion.killed);
  EXPECT_TRUE(auxiliary.empty());
}

// Three launches in a row: a report before the hello and a hello with another version each get the
// companion killed, and prepare() then launches a new one, which is kept after a proper greeting.
TEST_F(VoiceClientTest, TheCompanionMustSayHelloInItsVersionFirst) {
  client->prepare();
  launcher.latest().report(0, VoicePhase::idle);
  EXPECT_TRUE(launcher.latest().killed);
  client->prepare();
  launcher.latest().reply(link::Hello{link::kProtocolVersion + 1});
  EXPECT_TRUE(launcher.latest().killed);
  client->prepare();
  launcher.latest().greet();
  EXPECT_FALSE(launcher.latest().killed);
}

// The notice disappears by its own timer. The hour after it would expose a relaunch scheduled by
// the failure; the count stays at the one launch made by listening().
TEST_F(VoiceClientTest, TheNoticeGoesAfterAWhileAndNothingIsLaunchedUntilVoiceTypingIsUsed) {
  listening().end();
  EXPECT_EQ(shown(), kStopped);
  dispatch.advance(VoiceClient::kNoticeTime);
  EXPECT_EQ(shown(), std::nullopt);
  dispatch.advance(1h);
  EXPECT_EQ(launcher.launched.size(), 1u) << "a broken companion is not restarted in a loop";
}

// finish() and cancel() must be harmless with no companion there, and a failed launch must not
// block later ones: the next start() launches again and listens at once.
TEST_F(VoiceClientTest, ACompanionThatCannotStartIsReportedAndNothingListens) {
  launcher.failLaunches = true;
  client->start();
  EXPECT_FALSE(client->isListening());
  EXPECT_EQ(shown(), kStopped);
  client->finish();
  client->cancel();
  launcher.failLaunches = false;
  client->start();
  EXPECT_TRUE(client->isListening());
}

// The hour run after the client is gone gives leftover delayed work its chance to run; such work
// must not touch the destroyed client.
TEST_F(VoiceClientTest, TheCompanionEndsWithTheClient) {
  FakeCompanion& companion = listening();
  client.reset();
  EXPECT_TRUE(companion.killed);
  dispatch.advance(1h);
}

}  // namespace
}  // namespace ruvelo
