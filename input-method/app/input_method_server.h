#pragma once
// Start-up of the input method process on IBus: settings from the bundle, the engine factory, the
// bus name or the component, the engine host (voice typing, the setup app command), and the event
// loop. The process types with or without a display: without one it runs on a QCoreApplication
// and voice typing shows itself as IBus auxiliary text instead of a window.
//
// Thread: main thread only.

// GLib headers name a member "signals", which Qt defines as a macro: this header stays free of Qt
// so that its users can include GLib first.
class QCoreApplication;

namespace ruvelo::app {

struct ServerOptions {
  // Started by the IBus daemon (from the component's exec line): request the bus name the daemon
  // waits for. Otherwise register the component with the running daemon.
  bool startedByDaemon = false;
  // A display is available (the application is a QGuiApplication): voice typing has its window.
  bool windows = true;

  static ServerOptions parse(int argc, char** argv);
};

// True when Qt dispatches events through GLib's default main context, where IBus's D-Bus
// connection delivers its calls.
bool usesGlibEventDispatcher();

// Runs the process until the daemon disconnects or a termination signal arrives. Returns the exit
// status; failures to start are explained on standard error.
int runInputMethodServer(QCoreApplication& application, const ServerOptions& options);

}  // namespace ruvelo::app
