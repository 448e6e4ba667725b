#include "companion_platform.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "auxiliary_text_panel.h"
#include "file_capture.h"
#include "linux_texts.h"
#include "myanmar_asr_recogniser.h"
#include "pulse_capture.h"
#include "qt_panel_window.h"
#include "runtime_loader.h"
#include "sandbox_probe.h"
#include "voice_panel_model.h"

namespace ruvelo::companion {
namespace {

std::unique_ptr<CaptureBackend> makeCapture() {
  const char* file = std::getenv("RUVELO_TEST_CAPTURE_FILE");
  if (file == nullptr || *file == '\0') return std::make_unique<PulseCaptureBackend>();
  double speed = 1.0;
  if (const char* value = std::getenv("RUVELO_TEST_CAPTURE_SPEED")) {
    const double parsed = std::strtod(value, nullptr);
    if (parsed > 0.0 && parsed <= 1000.0) speed = parsed;
  }
  return std::make_unique<FileCaptureBackend>(
      FileCaptureBackend::Options{.file = file, .speed = speed});
}

// The bundled model's folder. Without a bundle there are no resources: unless the user has a model
// of their own, the recogniser fails to load and the session types nothing.
std::filesystem::path bundledModelFolder(const DirectoryBundle* bundle) {
  if (const char* folder = std::getenv("RUVELO_TEST_RESOURCES"); folder != nullptr && *folder) {
    return folder;
  }
  return bundle != nullptr ? bundle->resourcesFolder() : std::filesystem::path();
}

// RUVELO_TEST_RECOGNISER_KEEP_ALIVE_MS when set to a positive number, else the default.
DispatchDelay recogniserKeepAlive() {
  if (const char* value = std::getenv("RUVELO_TEST_RECOGNISER_KEEP_ALIVE_MS")) {
    const long milliseconds = std::strtol(value, nullptr, 10);
    if (milliseconds > 0) return std::chrono::milliseconds(milliseconds);
  }
  return kDefaultRecogniserKeepAlive;
}

// A recogniser whose every transcription takes at least `delay` (RUVELO_TEST_RECOGNISER_DELAY_MS).
class SlowRecogniser final : public Recogniser {
 public:
  SlowRecogniser(std::shared_ptr<Recogniser> inner, std::chrono::milliseconds delay)
      : inner_(std::move(inner)), delay_(delay) {}
  std::string transcribe(std::span<const float> samples) override {
    std::this_thread::sleep_for(delay_);
    return inner_->transcribe(samples);
  }
  std::string notice() const override { return inner_->notice(); }

 private:
  std::shared_ptr<Recogniser> inner_;
  std::chrono::milliseconds delay_;
};

RecogniserFactory slowedForTests(RecogniserFactory factory) {
  const char* value = std::getenv("RUVELO_TEST_RECOGNISER_DELAY_MS");
  const long milliseconds = value != nullptr ? std::strtol(value, nullptr, 10) : 0;
  if (milliseconds <= 0) return factory;
  return [factory = std::move(factory), delay = std::chrono::milliseconds(milliseconds)] {
    return std::make_shared<SlowRecogniser>(factory(), delay);
  };
}

// Linux has no per-application microphone permission, so the session never opens the privacy
// settings; and the sandbox would not let this process start an opener anyway.
class NoUrlOpener final : public UrlOpener {
 public:
  void open(std::string_view) override {}
};

// The sandbox probe of the tests, when the environment asks for it.
std::function<link::SandboxReport(std::uint16_t)> sandboxProbe() {
  const char* wanted = std::getenv("RUVELO_TEST_SANDBOX_PROBE");
  if (wanted == nullptr || std::string(wanted) != "1") return {};
  return [](std::uint16_t port) {
    const sandbox::ProbeResult result = sandbox::probeSandbox(port);
    return link::SandboxReport{result.networkRefused, result.programRefused};
  };
}

}  // namespace

CompanionPlatform::CompanionPlatform(const DirectoryBundle* bundle, int link, bool windows,
                                     std::function<void(int status)> quit)
    : quit_(std::move(quit)), capture_(makeCapture()), urls_(std::make_unique<NoUrlOpener>()) {
  link_ = std::make_unique<SocketStream>(
      link, SocketStream::Events{
                .received = [this](std::span<const std::uint8_t> bytes) { received(bytes); },
                .ended = [this] { quit_(0); },
            });
  const UserTexts texts = linuxUserTexts();
  PanelWindowFactory panel;
  if (windows) {
    panel = panel::qtPanelWindowFactory(texts);
  } else {
    // The panel's words for each phase, shown by the input method as its auxiliary text.
    panel = auxiliaryTextPanelFactory(
        [texts](const Phase& phase) {
          const panel::PhaseTexts words = panel::phaseTexts(phase, texts);
          return PhaseWording{words.title.toStdString(), words.subtitle.toStdString()};
        },
        [this](const std::optional<std::string>& text) {
          if (!text) return send(link::HideAuxiliaryText{});
          send(
              link::ShowAuxiliaryText{link::piecesOf(*text, link::kMaxAuxiliaryTextBytes).front()});
        });
  }
  host_ = std::make_unique<CompanionHost>(CompanionServices{
      .dispatch = dispatch_,
      .capture = *capture_,
      .permission = permission_,
      .urls = *urls_,
      // The user's own model folder is looked at each time the recogniser loads, on the work
      // queue.
      .recogniser = slowedForTests(myanmarAsrFactory(
          ModelFolders::withUserFolder(bundledModelFolder(bundle)), createTorchRuntime, texts)),
      .phraseCut = myanmarAsrPhraseCut(),
      .panel = std::move(panel),
      .texts = texts,
      .recogniserKeepAlive = recogniserKeepAlive(),
      // The model's tensors are freed into the allocator's arenas: hand them back to the system.
      .recogniserReleased = [] { malloc_trim(0); },
      .send = [this](const link::CompanionMessage& message) { send(message); },
      .showLayout = windows ? std::function<void()>([this] { showLayout(); }) : nullptr,
      .layoutVisible = [this] { return layoutWindow_ && layoutWindow_->isVisible(); },
      .probeSandbox = sandboxProbe(),
  });
  // Made now, hidden, so that the first Alt+V shows it at once.
  host_->voice().preparePanelAfter(DispatchDelay::zero());
}

CompanionPlatform::~CompanionPlatform() {
  host_.reset();
  link_.reset();
}

void CompanionPlatform::send(const link::CompanionMessage& message) {
  if (link_) link_->send(link::frameOf(message));
}

void CompanionPlatform::received(std::span<const std::uint8_t> bytes) {
  reader_.append(bytes);
  while (std::optional<link::EngineMessage> message = reader_.next()) host_->received(*message);
  if (reader_.fault()) {
    std::fprintf(stderr, "RuveloVoice: the input method sent %s; ending.\n",
                 link::describe(*reader_.fault()));
    quit_(1);
  }
}

void CompanionPlatform::showLayout() {
  // Made when first asked for, then shown again and again.
  if (!layoutWindow_) layoutWindow_ = std::make_unique<layout::LayoutWindow>();
  layoutWindow_->show();
}

}  // namespace ruvelo::companion
