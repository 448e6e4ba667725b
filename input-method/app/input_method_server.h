#pragma once
// Start-up of the input method process on IBus: settings from the bundle, the engine factory, the
// bus name or the component, the setup app command, voice typing, and the event loop.
//
// Thread: main thread only.

// GLib headers name a member "signals", which Qt defines as a macro: this header stays free of Qt
// so that its users can include GLib first.
class QGuiApplication;

namespace ruvelo::app {

struct ServerOptions {
  // Started by the IBus daemon (from the component's exec line): request the bus name the daemon
  // waits for. Otherwise register the component with the running daemon.
  bool startedByDaemon = false;

  static ServerOptions parse(int argc, char** argv);
};

// True when Qt dispatches events through GLib's default main context, where IBus's D-Bus
// connection delivers its calls.
bool usesGlibEventDispatcher();

// Runs the process until the daemon disconnects or a termination signal arrives. Returns the exit
// status; failures to start are explained on standard error.
int runInputMethodServer(QGuiApplication& application, const ServerOptions& options);

}  // namespace ruvelo::app
