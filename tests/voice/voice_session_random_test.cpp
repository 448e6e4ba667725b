// The voice session under random sequences of everything that can happen to it: the user starts,
// finishes and cancels; the preview timer ticks; work steps and main-thread tasks run in any
// interleaving; the microphone and the recogniser fail; the focus moves between text fields that
// come and go. After every step the session's promises are checked:
//   - a recording's text is delivered at most once, only for a recording that was finished (or
//     ended by a microphone failure), never for one cancelled while listening, and never mixed
//     with another recording's text;
//   - the microphone runs exactly while the phase is listening (so it is off whenever idle);
//   - the panel is visible exactly while a recording, a writing or a message is current;
//   - the preview shows only the current recording's text;
//   - nothing reaches a text field whose controller has gone.
//
// Every captured sample holds its recording's number and the scripted recogniser answers "rN",
// so each delivered text says which recording it came from.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_capture.h"
#include "fake_platform.h"
#include "input_controller.h"
#include "manual_dispatcher.h"
#include "recording_panel.h"
#include "voice_typing.h"

namespace ruvelo {
namespace {

using testing::FakeCaptureBackend;
using testing::FakeMicrophonePermission;
using testing::ManualDispatcher;
using testing::PanelRecord;
using testing::RecordingUrlOpener;

constexpr int kSequences = 10'000;
constexpr int kStepsPerSequence = 40;

// Whether the recogniser can be built and whether it transcribes; the test flips them.
struct RecognitionFaults {
  bool buildFails = false;
  bool transcribeFails = false;
};

class NamingRecogniser final : public Recogniser {
 public:
  explicit NamingRecogniser(std::shared_ptr<RecognitionFaults> faults)
      : faults_(std::move(faults)) {}
  std::string transcribe(std::span<const float> samples) override {
    if (faults_->transcribeFails) throw std::runtime_error("transcription failed");
    if (samples.empty()) return "";
    return "r" + std::to_string(static_cast<int>(samples.front()));
  }

 private:
  std::shared_ptr<RecognitionFaults> faults_;
};

// A text field that keeps each insertion apart.
class InsertionLog final : public TextClient {
 public:
  void setMarkedText(std::u32string_view, TextRange, TextRange) override {}
  void insertText(std::u32string_view text, TextRange) override {
    inserts.emplace_back(text.begin(), text.end());
  }
  std::vector<std::string> inserts;  // the tests' texts are ASCII
};

// A text field and its controller; the controller can go while the field stays to be checked.
struct Field {
  explicit Field(InputHost& host) : controller(std::make_unique<InputController>(&client, &host)) {}

  InsertionLog client;
  std::unique_ptr<InputController> controller;
  std::size_t insertsWhenGone = 0;
  std::size_t checked = 0;  // insertions already checked
};

class RandomSession {
 public:
  explicit RandomSession(std::uint32_t seed) : random_(seed) {
    session_ = std::make_unique<VoiceTyping>(VoiceServices{
        .dispatch = dispatch_,
        .capture = capture_,
        .permission = permission_,
        .urls = urls_,
        .recogniser = [faults = faults_]() -> std::shared_ptr<Recogniser> {
          if (faults->buildFails) throw std::runtime_error("The voice model is missing.");
          return std::make_shared<NamingRecogniser>(faults);
        },
        // A phrase ends at every multiple of 3000 samples.
        .phraseCut = [](std::span<const float> samples,
                        std::int64_t from) -> std::optional<std::int64_t> {
          std::int64_t cut = (from / 3000 + 1) * 3000;
          if (cut > static_cast<std::int64_t>(samples.size())) return std::nullopt;
          return cut;
        },
        .panel = testing::recordingPanelFactory(panel_),
        .texts = {},
        .type = [this](std::string_view text) { input_.typeIntoCurrent(text); },
        .recogniserReleased = {},
    });
    faults_->buildFails = chance(10);
    addField();
  }

  ~RandomSession() {
    // The session goes first: its queued work must not reach the fields.
    session_.reset();
    dispatch_.settle();
  }

  // One random event; returns its name for the failure trace.
  std::string step() {
    switch (std::uniform_int_distribution<int>(0, 13)(random_)) {
      case 0:
      case 1:
        // Alt+V: finishes while listening, starts otherwise.
        if (session_->isListening()) return finish();
        return start();
      case 2:
        return finish();
      case 3:
        return cancel();
      case 4:
      case 5: {
        int samples = std::uniform_int_distribution<int>(0, 5000)(random_);
        std::vector<float> chunk(static_cast<std::size_t>(samples), static_cast<float>(recording_));
        capture_.deliver(chunk);
        return "speak " + std::to_string(samples);
      }
      case 6:
        dispatch_.advance(VoiceTyping::kPreviewInterval);
        return "tick";
      case 7:
      case 8:
        dispatch_.runWorkStep();
        return "work step";
      case 9:
        dispatch_.runMain();
        return "main";
      case 10: {
        bool whileRecording = chance(50);
        capture_.fail(CaptureFailure{
            whileRecording,
            whileRecording ? CaptureProblem::serverLost : CaptureProblem::serverNotAnswering,
            "no answer"});
        return whileRecording ? "capture lost" : "capture never answered";
      }
      case 11:
        faults_->transcribeFails = !faults_->transcribeFails;
        if (chance(30)) faults_->buildFails = !faults_->buildFails;
        return "recogniser faults changed";
      case 12:
        return changeFocus();
      default:
        dispatch_.settle();
        return "settle";
    }
  }

  // Checks every promise; the failures name the sequence's events.
  void check(const std::string& history) {
    const Phase& phase = session_->state().phase();
    // A recording that left listening for a message ended by a failure: its audio may be typed.
    if (wasListening_ && phase.isMessage()) ended_.insert(recording_);
    wasListening_ = phase.isListening();
    ASSERT_EQ(capture_.running(), phase.isListening()) << history;
    ASSERT_EQ(panel_->visible, !phase.isIdle()) << history;
    if (phase.isListening()) {
      for (const std::string& token : words(session_->state().text())) {
        ASSERT_EQ(token, "r" + std::to_string(recording_)) << "preview of another recording\n"
                                                           << history;
      }
    }
    for (Field& field : fields_) {
      if (!field.controller) {
        ASSERT_EQ(field.client.inserts.size(), field.insertsWhenGone)
            << "text reached a field whose controller has gone\n"
            << history;
      }
      for (std::size_t i = field.checked; i < field.client.inserts.size(); ++i) {
        checkDelivery(field.client.inserts[i], history);
      }
      field.checked = field.client.inserts.size();
    }
  }

 private:
  std::string start() {
    session_->start();
    if (session_->isListening()) {
      ++recording_;
      wasListening_ = true;
    }
    return "start";
  }

  std::string finish() {
    if (session_->isListening()) ended_.insert(recording_);
    session_->finish();
    return "finish";
  }

  std::string cancel() {
    if (session_->isListening()) cancelled_.insert(recording_);
    session_->cancel();
    return "cancel";
  }

  std::string changeFocus() {
    int what = std::uniform_int_distribution<int>(0, 2)(random_);
    if (what == 0 || fields_.empty()) {
      addField();
      return "focus a new field";
    }
    Field& field =
        fields_[std::uniform_int_distribution<std::size_t>(0, fields_.size() - 1)(random_)];
    if (!field.controller) return "focus nothing";
    if (what == 1) {
      field.controller->activateServer();
      return "focus another field";
    }
    field.controller.reset();
    field.insertsWhenGone = field.client.inserts.size();
    return "a field goes away";
  }

  void addField() {
    fields_.emplace_back(input_);
    fields_.back().controller->activateServer();
  }

  void checkDelivery(const std::string& text, const std::string& history) {
    std::vector<std::string> tokens = words(text);
    ASSERT_FALSE(tokens.empty()) << history;
    for (const std::string& token : tokens) {
      ASSERT_EQ(token, tokens.front()) << "one delivery mixes recordings: " << text << "\n"
                                       << history;
    }
    const int recording = std::stoi(tokens.front().substr(1));
    ASSERT_TRUE(ended_.count(recording)) << "r" << recording << " was never finished\n" << history;
    ASSERT_FALSE(cancelled_.count(recording)) << "r" << recording << " was cancelled\n" << history;
    ASSERT_TRUE(delivered_.insert(recording).second) << "r" << recording << " delivered twice\n"
                                                     << history;
  }

  static std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
  }

  bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(random_) < percent; }

  std::mt19937 random_;
  ManualDispatcher dispatch_;
  FakeCaptureBackend capture_;
  FakeMicrophonePermission permission_;
  RecordingUrlOpener urls_;
  std::shared_ptr<RecognitionFaults> faults_ = std::make_shared<RecognitionFaults>();
  std::shared_ptr<PanelRecord> panel_ = std::make_shared<PanelRecord>();
  InputHost input_;
  std::deque<Field> fields_;  // a deque keeps the clients where the controllers point
  std::unique_ptr<VoiceTyping> session_;

  int recording_ = 0;  // the number of the latest recording that started listening
  bool wasListening_ = false;
  std::set<int> ended_;      // finished, or ended by a failure while listening
  std::set<int> cancelled_;  // cancelled while listening
  std::set<int> delivered_;
};

TEST(VoiceSessionRandom, EverySequenceKeepsTheSessionsPromises) {
  for (int sequence = 0; sequence < kSequences; ++sequence) {
    RandomSession session(static_cast<std::uint32_t>(sequence));
    std::string history = "sequence " + std::to_string(sequence) + ":";
    for (int step = 0; step < kStepsPerSequence; ++step) {
      history += " " + session.step() + ",";
      session.check(history);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace ruvelo
