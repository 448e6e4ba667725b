// The engine host: one object holding the process-wide state, reached by the input controllers
// made on its input host.

#include "engine_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_capture.h"
#include "fake_platform.h"
#include "input_controller.h"
#include "key_trace.h"
#include "manual_dispatcher.h"
#include "recording_panel.h"
#include "simulated_text_field.h"

namespace ruvelo::app {
namespace {

using testing::parseKey;

class FixedRecogniser final : public Recogniser {
 public:
  std::string transcribe(std::span<const float>) override { return " words \n"; }
};

bool hasVoiceItem(const InputController& controller) {
  for (const MenuItem& item : controller.menu()) {
    if (item.action == MenuAction::voiceTyping) return true;
  }
  return false;
}

class EngineHostTest : public ::testing::Test {
 protected:
  std::unique_ptr<EngineHost> makeHost() {
    return std::make_unique<EngineHost>(EngineHostServices{
        .dispatch = dispatch,
        .capture = capture,
        .permission = permission,
        .urls = urls,
        .recogniser = [] { return std::make_shared<FixedRecogniser>(); },
        .phraseCut = {},
        .panel = testing::recordingPanelFactory(panel),
        .texts = {},
        .recogniserReleased = {},
        .openSetup = [this] { ++setupOpened; },
        .showLayout = [this] { ++layoutShown; },
        .phaseChanged = [this] { ++phaseChanges; },
    });
  }

  testing::ManualDispatcher dispatch;
  testing::FakeCaptureBackend capture;
  testing::FakeMicrophonePermission permission;
  testing::RecordingUrlOpener urls;
  std::shared_ptr<testing::PanelRecord> panel = std::make_shared<testing::PanelRecord>();
  int setupOpened = 0;
  int layoutShown = 0;
  int phaseChanges = 0;
};

TEST_F(EngineHostTest, ControllersOnItsInputHostReachItsSessionAndCommands) {
  auto host = makeHost();
  SimulatedTextField typedIn, other;
  InputController controller(&typedIn, &host->input());
  InputController elsewhere(&other, &host->input());
  EXPECT_TRUE(hasVoiceItem(controller));
  InputController alone(&other);
  EXPECT_FALSE(hasVoiceItem(alone)) << "a controller without the host has no voice typing";

  ASSERT_TRUE(controller.handleEvent(parseKey("32")));
  ASSERT_TRUE(controller.handleEvent(parseKey("opt+9")));
  dispatch.settle();
  EXPECT_TRUE(host->voice().isListening());
  EXPECT_TRUE(panel->visible);
  ASSERT_TRUE(capture.deliver(std::vector<float>(8000, 0.0f)));
  ASSERT_TRUE(controller.handleEvent(parseKey("36")));
  dispatch.settle();

  EXPECT_EQ(typedIn.committed(), U"\u1000words") << "the syllable, then the trimmed text";
  EXPECT_TRUE(other.committed().empty());
  EXPECT_EQ(phaseChanges, 3) << "listening, writing, idle";

  controller.perform(MenuAction::openSetup);
  controller.perform(MenuAction::showLayout);
  EXPECT_EQ(setupOpened, 1);
  EXPECT_EQ(layoutShown, 1);
}

TEST_F(EngineHostTest, ARecordingIsCancelledWithTheHost) {
  {
    auto host = makeHost();
    InputController controller(nullptr, &host->input());
    ASSERT_TRUE(controller.handleEvent(parseKey("opt+9")));
    dispatch.settle();
    ASSERT_TRUE(host->voice().isListening());
  }
  dispatch.settle();
  EXPECT_FALSE(panel->visible);
  EXPECT_FALSE(capture.running()) << "the microphone is let go";
}

}  // namespace
}  // namespace ruvelo::app
