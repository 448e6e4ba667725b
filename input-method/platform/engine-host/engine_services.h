#pragma once
// The Linux services of the input method's host, shared by its front ends (the IBus program
// RuveloInput and the fcitx5 addon): GLib's dispatch, the voice companion started as a process
// (RuveloVoice from the bundle's MacOS folder), the desktop's URL opener, the setup launcher and the
// user's texts. Makes the EngineHost from them and keeps them alive as long as it. The front end
// that shows the auxiliary text and the menus is attached once its sessions exist.
//
// The companion is started shortly after start-up (kCompanionPreparationDelay), so that the first
// Alt+V finds its panel ready. For the end-to-end tests only, RUVELO_TEST_COMPANION_PROGRAM names
// another program to start in its place.
//
// Thread: main thread only (the thread that runs the default GLib main context).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bundle.h"
#include "companion_process.h"
#include "desktop_linux.h"
#include "engine_host.h"
#include "glib_dispatcher.h"
#include "input_method_settings.h"
#include "setup_launcher.h"

namespace ruvelo::app {

// What a front end shows of the host: the auxiliary text where the user types, and the menus after
// a change of the voice typing phase.
struct EngineFrontEnd {
  std::function<void(const std::optional<std::string>&)> auxiliaryText;
  std::function<void()> phaseChanged;
};

class EngineServices {
 public:
  // Long enough for the engine to answer its framework and the first keys of a text field that
  // started it; short enough to be done before a user's first Alt+V.
  static constexpr DispatchDelay kCompanionPreparationDelay = std::chrono::milliseconds(500);

  // `bundle` (may be null) is where the setup app is looked for; `companion` the voice companion's
  // program; `logName` starts the lines of the program's log ("RuveloInput").
  EngineServices(const DirectoryBundle* bundle, const InputMethodSettings& settings,
                 const std::filesystem::path& companion, std::string logName);
  ~EngineServices();
  EngineServices(const EngineServices&) = delete;
  EngineServices& operator=(const EngineServices&) = delete;

  EngineHost& host() { return *host_; }
  Dispatcher& dispatch() { return dispatch_; }

  // Attaches the front end (or detaches it, with an empty one) and, the first time, prepares the
  // companion.
  void setFrontEnd(EngineFrontEnd frontEnd);

 private:
  GlibDispatcher dispatch_;
  DesktopUrlOpener urls_;
  SetupLauncher setup_;
  CompanionProcessLauncher companions_;
  EngineFrontEnd frontEnd_;
  bool prepared_ = false;
  // The host goes before the services it runs on.
  std::unique_ptr<EngineHost> host_;
};

// RUVELO_TEST_COMPANION_PROGRAM when set, else `program`.
std::filesystem::path companionProgram(const std::filesystem::path& program);

}  // namespace ruvelo::app
