#include "voice_typing.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cassert>
#include <utility>

#include "input_controller.h"

namespace ruvelo {

namespace {

std::atomic<VoiceTyping*> sharedSession{nullptr};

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
}

VoiceTyping::~VoiceTyping() {
  lifetime_.end();
  stopTimer();
  recorder_.stop();
  state_->onResize = nullptr;
  VoiceTyping* self = this;
  sharedSession.compare_exchange_strong(self, nullptr);
}

VoiceTyping& VoiceTyping::makeShared(VoiceServices services) {
  // Created once and never destroyed: the session lives for the whole process.
  static VoiceTyping* const instance = [&] {
    auto* session = new VoiceTyping(std::move(services));
    sharedSession.store(session);
    return session;
  }();
  return *instance;
}

VoiceTyping* VoiceTyping::shared() { return sharedSession.load(); }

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
  loadModel();
  try {
    recorder_.start();
  } catch (const std::exception&) {
    // The reason is not shown; the preview text, timer and bookkeeping stay as they were.
    state_->setPhase(Phase::message(services_.texts.microphoneFailed));
    showPanel();
    return;
  }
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

void VoiceTyping::loadModel() {
  services_.dispatch.postWork(lifetime_.guard([this] { ensureRecogniser(); }));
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
  Dispatcher& dispatch = services_.dispatch;
  services_.dispatch.postWork(
      lifetime_.guard([this, &dispatch, snapshot = std::move(snapshot), listen = listenCount_] {
        std::string text = textSoFar(snapshot);
        dispatch.postMain(
            lifetime_.guard([this, listen, text = std::move(text)] { deliver(listen, text); }));
      }));
}

void VoiceTyping::deliver(std::uint64_t capturedListen, const std::string& text) {
  // A newer recording that started while this text was being written keeps its phase and panel:
  // hiding them would leave the microphone recording with no way to see or stop it.
  if (capturedListen == listenCount_) {
    if (panel_) panel_->orderOut();
    state_->setPhase(Phase::idle());
  }
  std::string trimmed = trim(text);
  if (trimmed.empty()) return;
  if (InputController* controller = InputController::current()) {
    controller->commitAll();
    controller->give(std::string_view(trimmed));
  }
}

void VoiceTyping::cancel() {
  recorder_.stop();
  stopTimer();
  services_.dispatch.postWork(
      lifetime_.guard([this] { take_.fetch_add(1, std::memory_order_relaxed); }));
  state_->setPhase(Phase::idle());
  if (panel_) panel_->orderOut();
}

void VoiceTyping::stopTimer() {
  if (!previewTimer_) return;
  previewTimer_->invalidate();
  previewTimer_.reset();
}

void VoiceTyping::showPanel() {
  if (!panel_ && services_.panel) {
    panel_ = services_.panel(state_, PanelActions{lifetime_.guard([this] { finish(); }),
                                                  lifetime_.guard([this] { cancel(); })});
    if (panel_) state_->onResize = lifetime_.guard([this] { placePanel(); });
  }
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

void VoiceTyping::ensureRecogniser() {
  if (asr_ || !services_.recogniser) return;
  try {
    asr_ = services_.recogniser();
  } catch (...) {
    // No recogniser: every transcription gives early unchanged; the next call tries again.
  }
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
