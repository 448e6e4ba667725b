#include "voice_typing.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cassert>
#include <utility>

namespace ruvelo {

namespace {

// The panel's message: the fixed opening and, when there is one, the reason after it.
std::string withReason(std::string_view opening, std::string_view reason) {
  std::string message(opening);
  if (!reason.empty()) message.append(" ").append(reason);
  return message;
}

// The first line of an error's text, short enough for the panel's two-line subtitle.
std::string reasonOf(const std::exception& error) {
  constexpr std::size_t kLongest = 160;
  std::string_view text = error.what();
  text = text.substr(0, text.find('\n'));
  if (text.size() <= kLongest) return std::string(text);
  std::size_t end = kLongest;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "…";
}

}  // namespace

VoiceTyping::VoiceTyping(VoiceServices services)
    : services_(std::move(services)),
      recorder_(services_.capture),
      state_(VoiceState::create(services_.dispatch)) {
  // The recorder calls these on its capture thread: they only post to the main thread. They are
  // the same for every recording, so they are set once here rather than before each start.
  Dispatcher& dispatch = services_.dispatch;
  recorder_.onLevel = lifetime_.guard([this, &dispatch](float level) {
    dispatch.postMain(lifetime_.guard([this, level] { state_->setLevel(level); }));
  });
  recorder_.onFull = lifetime_.guard(
      [this, &dispatch] { dispatch.postMain(lifetime_.guard([this] { finish(); })); });
  recorder_.onFailure =
      lifetime_.guard([this, &dispatch](std::uint64_t recording, const CaptureFailure& failure) {
        dispatch.postMain(
            lifetime_.guard([this, recording, failure] { captureFailed(recording, failure); }));
      });
}

VoiceTyping::~VoiceTyping() {
  lifetime_.end();
  stopTimer();
  recorder_.stop();
  state_->onResize = nullptr;
}

void VoiceTyping::start() {
  switch (services_.permission.status()) {
    case MicrophoneAuthorization::authorized:
      listen();
      return;
    case MicrophoneAuthorization::notDetermined: {
      // Nothing changes until the user answers; the answer may come on any thread.
      Dispatcher& dispatch = services_.dispatch;
      services_.permission.request([&dispatch, answer = lifetime_.guard([this](bool granted) {
        if (granted) {
          listen();
        } else {
          showNoMic();
        }
      })](bool granted) mutable {
        dispatch.postMain([answer, granted]() mutable { answer(granted); });
      });
      return;
    }
    case MicrophoneAuthorization::restricted:
    case MicrophoneAuthorization::denied:
      break;
  }
  showNoMic();
}

void VoiceTyping::showNoMic() {
  state_->setPhase(Phase::message(services_.texts.microphonePermission));
  showPanel();
  services_.urls.open(kMicrophonePrivacyUrl);
}

void VoiceTyping::listen() {
  releaseRecogniserLater();
  try {
    // Returns without waiting for the sound server; a server that fails later is told to
    // captureFailed.
    recorder_.start();
  } catch (const CaptureStartError& error) {
    // The preview text, timer and bookkeeping stay as they were.
    state_->setPhase(Phase::message(microphoneMessage(error.problem(), false, error.what())));
    showPanel();
    return;
  } catch (const std::exception&) {
    state_->setPhase(Phase::message(services_.texts.microphoneFailed));
    showPanel();
    return;
  }
  // Only once the capture runs: nothing is loaded for a recording that cannot start, and the
  // capture's thread is made before the model load can begin. Loading the runtime module holds
  // the dynamic loader's lock for as long as it relocates libtorch (0.1-0.3 s), and making a
  // thread waits for that lock: the panel would wait with it.
  loadModel(listenCount_ + 1);  // the number this recording has once it starts
  ++listenCount_;
  state_->setPhase(Phase::listening());
  state_->setText("");
  previewedUpTo_ = 0;
  // After the model load queued above and before any preview of this recording.
  services_.dispatch.postWork(lifetime_.guard([this] {
    take_.fetch_add(1, std::memory_order_relaxed);
    early_.clear();
    doneUpTo_ = 0;
  }));
  stopTimer();
  previewTimer_ = services_.dispatch.scheduleRepeating(kPreviewInterval, lifetime_.guard([this] {
    assert(services_.dispatch.onMainThread());
    preview();
  }));
  showPanel();
}

void VoiceTyping::loadModel(std::uint64_t listen) {
  Dispatcher& dispatch = services_.dispatch;
  services_.dispatch.postWork(lifetime_.guard([this, &dispatch, listen] {
    if (ensureRecogniser() || loadError_.empty()) return;
    dispatch.postMain(
        lifetime_.guard([this, listen, reason = loadError_] { modelFailed(listen, reason); }));
  }));
}

void VoiceTyping::modelFailed(std::uint64_t listen, const std::string& reason) {
  // Only the recording that asked for the model, and only while it is still going.
  if (listen != listenCount_) return;
  const Phase& phase = state_->phase();
  if (!phase.isListening() && !phase.isWriting()) return;
  // Nothing can be recognised: the microphone goes off and the user is told why.
  stopRecording();
  state_->setPhase(Phase::message(reason));
  showPanel();
}

void VoiceTyping::captureFailed(std::uint64_t recording, const CaptureFailure& failure) {
  // A report of an earlier recording, or of one already stopped, changes nothing.
  if (recording != recorder_.recording() || !recorder_.isRecording()) return;
  if (!state_->phase().isListening()) return;
  std::vector<float> snapshot = recorder_.snapshot();
  stopRecording();
  // What was recorded before the failure is still typed. Queued before the phase changes, so
  // that observers of the message already see the final text pending.
  if (!snapshot.empty()) transcribeFinal(std::move(snapshot));
  state_->setPhase(
      Phase::message(microphoneMessage(failure.problem, failure.whileRecording, failure.detail)));
  showPanel();
}

std::string VoiceTyping::microphoneMessage(CaptureProblem problem, bool whileRecording,
                                           const std::string& detail) const {
  const UserTexts& texts = services_.texts;
  switch (problem) {
    case CaptureProblem::noSoundServer:
      return texts.microphoneNoSoundServer;
    case CaptureProblem::serverNotAnswering:
      return texts.microphoneNotAnswering;
    case CaptureProblem::serverLost:
      return texts.microphoneServerLost;
    case CaptureProblem::noInputDevice:
      return texts.microphoneNoInputDevice;
    case CaptureProblem::deviceBusy:
      return texts.microphoneBusy;
    case CaptureProblem::other:
      break;
  }
  // The capture layer's own reason is kept.
  return withReason(whileRecording ? texts.microphoneStopped : texts.microphoneFailed, detail);
}

void VoiceTyping::stopRecording() {
  recorder_.stop();
  stopTimer();
  state_->setLevel(0.0f);
}

void VoiceTyping::preview() {
  if (!state_->phase().isListening()) return;
  if (previewBusy_) return;
  std::vector<float> snapshot = recorder_.snapshot();
  const auto count = static_cast<std::int64_t>(snapshot.size());
  if (count < previewedUpTo_ + kPreviewMinNewSamples) return;
  previewedUpTo_ = count;
  previewBusy_ = true;
  Dispatcher& dispatch = services_.dispatch;
  services_.dispatch.postWork(
      lifetime_.guard([this, &dispatch, snapshot = std::move(snapshot), listen = listenCount_] {
        const std::int64_t captured = take_.load(std::memory_order_relaxed);
        std::string text = textSoFar(snapshot);
        dispatch.postMain(lifetime_.guard([this, captured, listen, text = std::move(text)] {
          applyPreview(captured, listen, text);
        }));
      }));
}

void VoiceTyping::applyPreview(std::int64_t capturedTake, std::uint64_t capturedListen,
                               std::string text) {
  previewBusy_ = false;
  if (!state_->phase().isListening()) return;
  if (take_.load(std::memory_order_relaxed) != capturedTake) return;
  // take changes on the work queue, so a result can reach the main thread before the new
  // recording's reset has run there; the main-thread count catches that case.
  if (listenCount_ != capturedListen) return;
  state_->setText(std::move(text));
  if (previewObserver_) previewObserver_(state_->text());
}

void VoiceTyping::finish() {
  if (!state_->phase().isListening()) return;
  // Taken before the recorder stops: audio arriving in between is not transcribed.
  std::vector<float> snapshot = recorder_.snapshot();
  recorder_.stop();
  stopTimer();
  state_->setPhase(Phase::writing());
  state_->setLevel(0.0f);
  transcribeFinal(std::move(snapshot));
}

void VoiceTyping::transcribeFinal(std::vector<float> snapshot) {
  ++finalsPending_;
  Dispatcher& dispatch = services_.dispatch;
  services_.dispatch.postWork(
      lifetime_.guard([this, &dispatch, snapshot = std::move(snapshot), listen = listenCount_] {
        std::string text = textSoFar(snapshot);
        dispatch.postMain(
            lifetime_.guard([this, listen, text = std::move(text)] { deliver(listen, text); }));
      }));
}

void VoiceTyping::deliver(std::uint64_t capturedListen, const std::string& text) {
  --finalsPending_;
  // Only the writing of this recording ends here. A newer recording that started meanwhile keeps
  // its phase and panel (hiding them would leave the microphone recording with no way to see or
  // stop it), and a message (the microphone or the model failed) stays until the user closes it.
  if (capturedListen == listenCount_ && state_->phase().isWriting()) {
    if (!notice_.empty()) {
      // The text is still typed; the panel stays to say what the user should know of the model.
      state_->setPhase(Phase::message(std::exchange(notice_, {})));
      showPanel();
    } else {
      if (panel_) panel_->orderOut();
      state_->setPhase(Phase::idle());
    }
  }
  releaseRecogniserLater();
  std::string trimmed = trim(text);
  if (!trimmed.empty() && services_.type) services_.type(trimmed);
  if (deliveryObserver_) deliveryObserver_();
}

void VoiceTyping::cancel() {
  recorder_.stop();
  stopTimer();
  services_.dispatch.postWork(
      lifetime_.guard([this] { take_.fetch_add(1, std::memory_order_relaxed); }));
  state_->setPhase(Phase::idle());
  if (panel_) panel_->orderOut();
  releaseRecogniserLater();
}

void VoiceTyping::releaseRecogniserLater() {
  const std::uint64_t use = ++uses_;
  services_.dispatch.postMainAfter(services_.recogniserKeepAlive, lifetime_.guard([this, use] {
    if (use != uses_) return;
    // A recording as long as the keep-alive is still in use; its end schedules the release.
    if (state_->phase().isListening() || state_->phase().isWriting()) return;
    services_.dispatch.postWork(lifetime_.guard([this] {
      if (!asr_) return;
      asr_.reset();
      if (services_.recogniserReleased) services_.recogniserReleased();
    }));
  }));
}

void VoiceTyping::stopTimer() {
  if (!previewTimer_) return;
  previewTimer_->invalidate();
  previewTimer_.reset();
}

bool VoiceTyping::makePanel() {
  if (panel_ || !services_.panel) return false;
  panel_ = services_.panel(state_, PanelActions{lifetime_.guard([this] { finish(); }),
                                                lifetime_.guard([this] { cancel(); })});
  if (!panel_) return false;
  state_->onResize = lifetime_.guard([this] { placePanel(); });
  return true;
}

void VoiceTyping::preparePanel() {
  if (makePanel()) panel_->warmUp();
}

void VoiceTyping::preparePanelAfter(DispatchDelay delay) {
  services_.dispatch.postMainAfter(delay, lifetime_.guard([this] { preparePanel(); }));
}

void VoiceTyping::showPanel() {
  makePanel();
  placePanel();
  if (panel_) panel_->orderFront();
}

void VoiceTyping::placePanel() {
  if (!panel_) return;
  PanelSize fitting = panel_->fittingSize();
  std::optional<PanelRect> area = panel_->mainScreenArea();
  if (!area) {
    std::vector<PanelRect> screens = panel_->screenAreas();
    if (screens.empty()) return;
    area = screens.front();
  }
  panel_->setFrame(panelFrame(fitting, *area));
}

bool VoiceTyping::ensureRecogniser() {
  if (asr_) return true;
  if (!services_.recogniser) return false;
  try {
    asr_ = services_.recogniser();
    loadError_ = asr_ ? std::string() : std::string(kModelFailedMessage);
    if (asr_) noticeLoaded(asr_->notice());
  } catch (const std::exception& error) {
    // No recogniser: every transcription gives early unchanged; the next call tries again.
    loadError_ = reasonOf(error);
    if (loadError_.empty()) loadError_ = kModelFailedMessage;
  } catch (...) {
    loadError_ = kModelFailedMessage;
  }
  return asr_ != nullptr;
}

void VoiceTyping::noticeLoaded(std::string notice) {
  if (notice.empty()) return;
  // Posted before any result of this recogniser, so the delivery that follows sees it.
  services_.dispatch.postMain(
      lifetime_.guard([this, notice = std::move(notice)] { notice_ = notice; }));
}

std::string VoiceTyping::transcribeOrEmpty(std::span<const float> samples) {
  try {
    return asr_->transcribe(samples);
  } catch (...) {
    return {};  // a failed transcription counts as the empty text
  }
}

std::string VoiceTyping::textSoFar(std::span<const float> samples) {
  ensureRecogniser();
  if (!asr_) return early_;
  const auto count = static_cast<std::int64_t>(samples.size());
  std::int64_t from = doneUpTo_;
  if (from >= count) return early_;
  if (services_.phraseCut) {
    if (std::optional<std::int64_t> cut = services_.phraseCut(samples, from)) {
      assert(*cut >= from && *cut <= count);
      std::string phrase = transcribeOrEmpty(
          samples.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(*cut - from)));
      early_ = join(early_, phrase);
      doneUpTo_ = from = *cut;
    }
  }
  std::string tail;
  if (from < count) tail = transcribeOrEmpty(samples.subspan(static_cast<std::size_t>(from)));
  return join(early_, tail);
}

std::string VoiceTyping::trim(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c;
// ICU's macro casts in the old style.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
    U8_PREV(bytes, 0, previous, c);
#pragma GCC diagnostic pop
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return std::string(
      text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::string VoiceTyping::join(std::string_view a, std::string_view b) {
  std::string left = trim(a);
  std::string right = trim(b);
  if (left.empty()) return right;
  if (right.empty()) return left;
  return left + " " + right;
}

}  // namespace ruvelo
