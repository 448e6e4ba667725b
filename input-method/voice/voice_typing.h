#pragma once
// VoiceTyping: the voice typing session. One per process, owned by the input method's host object;
// the tests make their own. It checks microphone permission, records with MacRecorder, shows the
// floating panel, transcribes a growing preview every 0.5 s on its serial work queue, and on finish
// transcribes the rest and hands the text to VoiceServices::type (the input method types it into
// InputController::current()).
//
// Long recordings are not transcribed again at every preview: audio that ends at a phrase cut is
// transcribed once and its text frozen in `early`; later passes transcribe only what follows.
//
// Threads: every public member on the main thread. Internally: the recorder's callbacks arrive on
// the capture thread and only post main-thread tasks; recognition (and early, doneUpTo, the
// recogniser) lives on the work queue; take is written on the work queue and read on the main
// thread. Queued work and callbacks hold the session without owning it and do nothing once it is
// gone.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture.h"
#include "dispatch.h"
#include "lifetime.h"
#include "mac_recorder.h"
#include "microphone_permission.h"
#include "panel_window.h"
#include "recogniser.h"
#include "url_opener.h"
#include "user_texts.h"
#include "voice_control.h"
#include "voice_state.h"

namespace ruvelo {

// The recogniser (model and runtime buffers) is let go after this long without voice typing, and
// loaded again at the next start.
inline constexpr DispatchDelay kDefaultRecogniserKeepAlive = std::chrono::minutes(5);

// The platform services a session runs on. Every referenced service must outlive the session.
struct VoiceServices {
  Dispatcher& dispatch;
  CaptureBackend& capture;
  MicrophonePermission& permission;
  UrlOpener& urls;
  // Builds the recogniser on the work queue; may throw.
  RecogniserFactory recogniser;
  PhraseCutter phraseCut;
  // Makes the panel window at the first showPanel; empty means the session has no window.
  PanelWindowFactory panel;
  // The messages the session shows, in the platform's words.
  UserTexts texts;
  // Receives each final text, trimmed and not empty; empty drops the texts.
  std::function<void(std::string_view)> type;
  // Called on the work queue after an unused recogniser has been let go (the program hands the
  // freed memory back to the system); may be empty.
  std::function<void()> recogniserReleased;
  // How long an unused recogniser is kept; shorter only in benchmarks.
  DispatchDelay recogniserKeepAlive = kDefaultRecogniserKeepAlive;
};

class VoiceTyping final : public VoiceControl {
 public:
  static constexpr DispatchDelay kPreviewInterval = std::chrono::milliseconds(500);
  static constexpr std::int64_t kPreviewMinNewSamples = 4000;  // 0.25 s of new audio
  // Shown when the recogniser cannot be built and its error gives no reason.
  static constexpr std::string_view kModelFailedMessage =
      N_("The voice model could not be loaded.");
  static constexpr DispatchDelay kRecogniserKeepAlive = kDefaultRecogniserKeepAlive;

  explicit VoiceTyping(VoiceServices services);
  // Ends the session's callbacks and queued work first (waiting for a running work item), then
  // stops the recorder. Main thread; not from inside one of the session's own tasks.
  ~VoiceTyping() override;
  VoiceTyping(const VoiceTyping&) = delete;
  VoiceTyping& operator=(const VoiceTyping&) = delete;

  // Option-V or the menu item while not listening: checks permission, then listens or shows the
  // permission message.
  void start() override;
  // Return, keypad Enter, Option-V, the menu item or Done while listening; the recorder's full
  // signal. Stops recording and types the final text. Does nothing unless listening.
  void finish() override;
  // Escape while listening, or the panel's close button: stops everything without typing. A final
  // transcription already queued still delivers its text.
  void cancel() override;
  bool isListening() const override { return state_->phase().isListening(); }

  // Makes the panel window now, hidden, and warms it up, so that the first start shows it at
  // once; without a panel factory, or once made, it does nothing. The program asks for it shortly
  // after start-up, while nobody is waiting for the panel (preparePanelAfter).
  void preparePanel();
  void preparePanelAfter(DispatchDelay delay);

  // What the panel shows; shared with the panel window.
  VoiceState& state() { return *state_; }
  const VoiceState& state() const { return *state_; }
  std::shared_ptr<VoiceState> stateHandle() const { return state_; }

  // Told each preview text the moment it is applied to the state (ruvelo-cli prints them).
  void setPreviewObserver(std::function<void(const std::string&)> observer) {
    previewObserver_ = std::move(observer);
  }
  // Told after each final text has been handed to the input controller (or dropped as empty).
  void setDeliveryObserver(std::function<void()> observer) {
    deliveryObserver_ = std::move(observer);
  }
  // A final transcription is queued or on its way to the main thread.
  bool finalTextPending() const { return finalsPending_ > 0; }

  // `a` and `b` trimmed of white space and newlines, the empty ones dropped, the rest joined by one
  // space.
  static std::string join(std::string_view a, std::string_view b);
  // `text` without white space and newlines (Unicode White_Space) at either end.
  static std::string trim(std::string_view text);

 private:
  void listen();
  void showNoMic();
  void loadModel(std::uint64_t listen);  // queues on work
  void preview();                        // the timer's tick
  void applyPreview(std::int64_t capturedTake, std::uint64_t capturedListen, std::string text);
  // Queues the final transcription of `snapshot`, delivered on the main thread.
  void transcribeFinal(std::vector<float> snapshot);
  void deliver(std::uint64_t capturedListen, const std::string& text);
  // The capture failed after it started: the message with its reason, and what was recorded is
  // still typed.
  void captureFailed(std::uint64_t recording, const CaptureFailure& failure);
  // The recogniser of recording `listen` could not be built: the message with its reason.
  void modelFailed(std::uint64_t listen, const std::string& reason);
  // The message for a microphone failure, in the texts' words.
  std::string microphoneMessage(CaptureProblem problem, bool whileRecording,
                                const std::string& detail) const;
  // Stops the recorder and the timer; the level drops to 0.
  void stopRecording();
  void stopTimer();
  // Makes the panel window if there is none yet; true when it was made now.
  bool makePanel();
  void showPanel();
  void placePanel();
  // Lets the recogniser go once the keep-alive passes without another use.
  void releaseRecogniserLater();

  // Work queue only. ensureRecogniser is true once the recogniser exists; a new recogniser's
  // notice goes to notice_ through noticeLoaded.
  bool ensureRecogniser();
  void noticeLoaded(std::string notice);
  std::string textSoFar(std::span<const float> samples);
  std::string transcribeOrEmpty(std::span<const float> samples);

  VoiceServices services_;
  MacRecorder recorder_;
  std::shared_ptr<VoiceState> state_;   // main thread
  std::unique_ptr<PanelWindow> panel_;  // main thread

  // Work queue only.
  std::shared_ptr<Recogniser> asr_;
  std::string loadError_;  // why the last attempt to build asr_ failed; empty once it is built
  std::string early_;
  std::int64_t doneUpTo_ = 0;

  // Recording generation: +1 at every session start and every cancel. Written on the work queue,
  // read on the main thread when a preview result arrives.
  std::atomic<std::int64_t> take_{0};

  // Main thread only.
  // The last recogniser's notice, shown in place of hiding the panel at the next delivery.
  std::string notice_;
  std::unique_ptr<RepeatingTimer> previewTimer_;
  bool previewBusy_ = false;
  std::int64_t previewedUpTo_ = 0;
  // Recordings started on the main thread. Unlike take, it changes at the moment a new recording
  // starts, so main-thread results can tell that they belong to an older one.
  std::uint64_t listenCount_ = 0;
  // Uses of voice typing (starts, deliveries, cancels); a release is due only if none came after.
  std::uint64_t uses_ = 0;
  std::function<void(const std::string&)> previewObserver_;
  std::function<void()> deliveryObserver_;
  int finalsPending_ = 0;

  // Declared last so that it ends first: no callback or queued task reaches a half-destroyed
  // session.
  Lifetime lifetime_;
};

}  // namespace ruvelo
