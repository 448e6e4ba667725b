// RuveloInput: the input method process. Started by the IBus daemon from the component description
// (with --ibus), or by hand from a build tree (then it registers its own component). It reads its
// bundle's Info.plist, connects to IBus, serves one engine per input context and runs GLib's main
// loop. It ends when the daemon goes away or on SIGTERM or SIGINT.
//
// Typing never depends on a display, a sound server or a model: voice typing and the windows run
// in the companion process RuveloVoice, which this process starts and ends.

#include "catalogue.h"
#include "input_method_server.h"

int main(int argc, char** argv) {
  // The menu, the notices and the engine's description in the desktop's language.
  ruvelo::useDesktopLanguage();
  return ruvelo::app::runInputMethodServer(ruvelo::app::ServerOptions::parse(argc, argv));
}
