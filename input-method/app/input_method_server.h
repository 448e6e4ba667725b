#pragma once
// Start-up of the input method process on IBus: settings from the bundle, the engine factory, the
// bus name or the component, the engine host (typing, the menu, the client side of voice typing)
// and GLib's main loop. Voice typing and the windows run in the companion process the host starts.
//
// Thread: main thread only.

namespace ruvelo::app {

struct ServerOptions {
  // Started by the IBus daemon (from the component's exec line): request the bus name the daemon
  // waits for. Otherwise register the component with the running daemon.
  bool startedByDaemon = false;

  static ServerOptions parse(int argc, char** argv);
};

// Runs the process until the daemon disconnects or a termination signal arrives. Returns the exit
// status; failures to start are explained on standard error.
int runInputMethodServer(const ServerOptions& options);

}  // namespace ruvelo::app
