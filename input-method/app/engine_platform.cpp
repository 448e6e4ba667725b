#include "engine_platform.h"

#include <malloc.h>

#include <cstdlib>
#include <string>

#include "auxiliary_panel.h"
#include "file_capture.h"
#include "linux_texts.h"
#include "myanmar_asr_recogniser.h"
#include "pulse_capture.h"
#include "qt_panel_window.h"
#include "runtime_loader.h"
#include "voice_panel_model.h"

namespace ruvelo::app {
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

// The panel: a Qt Quick window with a display, IBus auxiliary text without one.
PanelWindowFactory panelFactory(bool windows, const UserTexts& texts,
                                ibus::AuxiliaryTextSink auxiliaryText) {
  if (windows) return panel::qtPanelWindowFactory(texts);
  // The panel's words for each phase, as the auxiliary text shows them.
  return ibus::auxiliaryTextPanelFactory(
      [texts](const Phase& phase) {
        const panel::PhaseTexts words = panel::phaseTexts(phase, texts);
        return ibus::PhaseWording{words.title.toStdString(), words.subtitle.toStdString()};
      },
      std::move(auxiliaryText));
}

}  // namespace

EnginePlatform::EnginePlatform(const DirectoryBundle* bundle, const InputMethodSettings& settings,
                               bool windows)
    : capture_(makeCapture()),
      setup_(SetupSearch::fromEnvironment(bundle ? std::optional(bundle->root()) : std::nullopt),
             settings.productPage, [this](std::string_view url) { urls_.open(url); }) {
  const UserTexts texts = linuxUserTexts();
  host_ = std::make_unique<EngineHost>(EngineHostServices{
      .dispatch = dispatch_,
      .capture = *capture_,
      .permission = permission_,
      .urls = urls_,
      // The user's own model folder is looked at each time the recogniser loads, on the work
      // queue: never while typing.
      .recogniser = myanmarAsrFactory(ModelFolders::withUserFolder(bundledModelFolder(bundle)),
                                      createTorchRuntime),
      .phraseCut = myanmarAsrPhraseCut(),
      .panel = panelFactory(windows, texts,
                            [this](const std::optional<std::string>& text) {
                              if (sessions_) sessions_->setAuxiliaryText(text);
                            }),
      .texts = texts,
      // The model's tensors are freed into the allocator's arenas: hand them back to the system.
      .recogniserReleased = [] { malloc_trim(0); },
      .recogniserKeepAlive = recogniserKeepAlive(),
      .openSetup = [this] { setup_.open(); },
      .showLayout =
          [this, windows] {
            // Only where there is a display; made when first asked for, then shown again and again.
            if (!windows) return;
            if (!layoutWindow_) layoutWindow_ = std::make_unique<layout::LayoutWindow>();
            layoutWindow_->show();
          },
      .phaseChanged =
          [this] {
            if (sessions_) sessions_->refreshMenus();
          },
  });
  sessions_ = std::make_unique<ibus::EngineSessions>(host_->input());
  if (windows) host_->voice().preparePanelAfter(kPanelPreparationDelay);
}

EnginePlatform::~EnginePlatform() {
  // One at a time, so that the host's last phase change finds no sessions.
  sessions_.reset();
  host_.reset();
}

}  // namespace ruvelo::app
