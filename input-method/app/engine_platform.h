#pragma once
// The IBus front end of the engine host: the host's Linux services (engine_services.h) and the
// IBus engine sessions, kept alive together; the companion is RuveloVoice beside this program.
//
// Thread: main thread only (the thread that runs the default main context).

#include <memory>

#include "engine_services.h"
#include "ibus_engine.h"

namespace ruvelo::app {

class EnginePlatform {
 public:
  // `bundle` (may be null) is where the setup app is looked for.
  EnginePlatform(const DirectoryBundle* bundle, const InputMethodSettings& settings);
  ~EnginePlatform();
  EnginePlatform(const EnginePlatform&) = delete;
  EnginePlatform& operator=(const EnginePlatform&) = delete;

  EngineHost& host() { return services_.host(); }
  ibus::EngineSessions& sessions() { return *sessions_; }

 private:
  EngineServices services_;
  // The engine sessions reach the host and are told of its phases: they go first.
  std::unique_ptr<ibus::EngineSessions> sessions_;
};

}  // namespace ruvelo::app
