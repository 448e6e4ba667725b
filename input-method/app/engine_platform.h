#pragma once
// The Linux pieces of the engine host: Qt's dispatch, PulseAudio capture, the desktop's URL opener,
// the setup launcher and MyanmarAsr over the user's own model folder when it is usable, else the
// bundle's resources (model_choice.h), and the voice panel: the Qt
// Quick window when the process has a display, IBus auxiliary text when it has none; and the
// keyboard layout window, made when first asked for. Makes the EngineHost and the IBus engine
// sessions from them and keeps them alive as long as they.
//
// The panel window is made shortly after start-up (kPanelPreparationDelay), hidden, so that the
// first Alt+V shows it at once.
//
// Three environment variables exist for the end-to-end tests and benchmarks only:
//   RUVELO_TEST_CAPTURE_FILE  an audio file played as if the microphone captured it (instead of
//                             PulseAudio), at RUVELO_TEST_CAPTURE_SPEED times real time (default 1)
//   RUVELO_TEST_RESOURCES     a folder holding the model, vocabulary and syllable pairs, used
//                             instead of the bundle's Resources (the user's folder still comes
//                             first when it is usable)
//   RUVELO_TEST_RECOGNISER_KEEP_ALIVE_MS
//                             how long an unused recogniser is kept (default 5 minutes), so that
//                             a benchmark can measure the memory after it was let go
//
// Thread: main thread only, after the Qt application exists.

#include <memory>

#include "bundle.h"
#include "capture.h"
#include "desktop_linux.h"
#include "engine_host.h"
#include "ibus_engine.h"
#include "input_method_settings.h"
#include "layout_window.h"
#include "qt_dispatcher.h"
#include "setup_launcher.h"

namespace ruvelo::app {

class EnginePlatform {
 public:
  // Long enough for the engine to answer the daemon and the first keys of a text field that
  // started it; short enough to be done before a user's first Alt+V.
  static constexpr DispatchDelay kPanelPreparationDelay = std::chrono::milliseconds(500);

  // `bundle` (may be null) supplies the recogniser's resources and is where the setup app is
  // looked for. `windows`: the process has a display (a QGuiApplication) for the panel window.
  EnginePlatform(const DirectoryBundle* bundle, const InputMethodSettings& settings, bool windows);
  ~EnginePlatform();
  EnginePlatform(const EnginePlatform&) = delete;
  EnginePlatform& operator=(const EnginePlatform&) = delete;

  EngineHost& host() { return *host_; }
  ibus::EngineSessions& sessions() { return *sessions_; }

 private:
  QtDispatcher dispatch_;
  std::unique_ptr<CaptureBackend> capture_;
  AlwaysAuthorizedMicrophone permission_;
  DesktopUrlOpener urls_;
  SetupLauncher setup_;
  std::unique_ptr<layout::LayoutWindow> layoutWindow_;
  // Declared last: the session goes before the services it runs on. The engine sessions reach
  // the host and are told of its phases: they go first.
  std::unique_ptr<EngineHost> host_;
  std::unique_ptr<ibus::EngineSessions> sessions_;
};

}  // namespace ruvelo::app
