#pragma once
// The Linux pieces of the engine host: Qt's dispatch, PulseAudio capture, the desktop's URL opener,
// the setup launcher and MyanmarAsr over the bundle's resources, and the voice panel: the Qt
// Quick window when the process has a display, IBus auxiliary text when it has none. Makes the
// EngineHost from them and keeps them alive as long as it.
//
// Two environment variables exist for the end-to-end tests only:
//   RUVELO_TEST_CAPTURE_FILE  an audio file played as if the microphone captured it (instead of
//                             PulseAudio), at RUVELO_TEST_CAPTURE_SPEED times real time (default 1)
//   RUVELO_TEST_RESOURCES     a folder holding the model, vocabulary and syllable pairs, used
//                             instead of the bundle's Resources
//
// Thread: main thread only, after the Qt application exists.

#include <memory>

#include "bundle.h"
#include "capture.h"
#include "desktop_linux.h"
#include "engine_host.h"
#include "input_method_settings.h"
#include "qt_dispatcher.h"
#include "setup_launcher.h"

namespace ruvelo::app {

class EnginePlatform {
 public:
  // `bundle` (may be null) supplies the recogniser's resources and is where the setup app is
  // looked for. `windows`: the process has a display (a QGuiApplication) for the panel window.
  EnginePlatform(const DirectoryBundle* bundle, const InputMethodSettings& settings, bool windows);
  ~EnginePlatform();
  EnginePlatform(const EnginePlatform&) = delete;
  EnginePlatform& operator=(const EnginePlatform&) = delete;

  EngineHost& host() { return *host_; }

 private:
  QtDispatcher dispatch_;
  std::unique_ptr<CaptureBackend> capture_;
  AlwaysAuthorizedMicrophone permission_;
  DesktopUrlOpener urls_;
  SetupLauncher setup_;
  // Declared last: the session goes before the services it runs on.
  std::unique_ptr<EngineHost> host_;
};

}  // namespace ruvelo::app
