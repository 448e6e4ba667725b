#pragma once
// Start-up of the voice companion: the link to the input method on the inherited socket, the
// no-network sandbox (installed once the display connection is made and before any model can be
// loaded), the companion's platform, and Qt's event loop, which also dispatches GLib and
// therefore the link. It ends when the input method closes its end of the link (or sends what
// the link does not allow), or on SIGTERM or SIGINT; and with the input method's thread that
// started it (PR_SET_PDEATHSIG).
//
// Thread: main thread only.

class QCoreApplication;

namespace ruvelo::companion {

struct CompanionOptions {
  // The link to the input method: a connected stream socket inherited from it; -1 when not given.
  int linkDescriptor = -1;
  // A display is available (the application is a QGuiApplication).
  bool windows = true;

  // `--link-fd N`. Unknown arguments are left to Qt.
  static CompanionOptions parse(int argc, char** argv);
};

// True when Qt dispatches events through GLib's default main context, where the link is read.
bool usesGlibEventDispatcher();

// Runs the companion until the link ends; returns the exit status (0 when the input method ended
// the link). Failures to start are explained on standard error.
int runCompanion(QCoreApplication& application, const CompanionOptions& options);

}  // namespace ruvelo::companion
