#pragma once
// The Linux pieces of the engine host: GLib's dispatch, the voice companion started as a process
// from this program's folder (RuveloVoice), the desktop's URL opener, the setup launcher and the
// user's texts; and the IBus engine sessions. Makes the EngineHost and the sessions from them and
// keeps them alive as long as they.
//
// The companion is started shortly after start-up (kCompanionPreparationDelay), so that the first
// Alt+V finds its panel ready. For the end-to-end tests only, RUVELO_TEST_COMPANION_PROGRAM names
// another program to start in its place.
//
// Thread: main thread only (the thread that runs the default main context).

#include <memory>

#include "bundle.h"
#include "companion_process.h"
#include "desktop_linux.h"
#include "engine_host.h"
#include "glib_dispatcher.h"
#include "ibus_engine.h"
#include "input_method_settings.h"
#include "setup_launcher.h"

namespace ruvelo::app {

class EnginePlatform {
 public:
  // Long enough for the engine to answer the daemon and the first keys of a text field that
  // started it; short enough to be done before a user's first Alt+V.
  static constexpr DispatchDelay kCompanionPreparationDelay = std::chrono::milliseconds(500);

  // `bundle` (may be null) is where the setup app is looked for.
  EnginePlatform(const DirectoryBundle* bundle, const InputMethodSettings& settings);
  ~EnginePlatform();
  EnginePlatform(const EnginePlatform&) = delete;
  EnginePlatform& operator=(const EnginePlatform&) = delete;

  EngineHost& host() { return *host_; }
  ibus::EngineSessions& sessions() { return *sessions_; }

 private:
  GlibDispatcher dispatch_;
  DesktopUrlOpener urls_;
  SetupLauncher setup_;
  CompanionProcessLauncher companions_;
  // The host goes before the services it runs on. The engine sessions reach the host and are
  // told of its phases: they go first.
  std::unique_ptr<EngineHost> host_;
  std::unique_ptr<ibus::EngineSessions> sessions_;
};

}  // namespace ruvelo::app
