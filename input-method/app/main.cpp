// RuveloInput: the input method process. Started by the IBus daemon from the component description
// (with --ibus), or by hand from a build tree (then it registers its own component). It reads its
// bundle's Info.plist, connects to IBus, serves one engine per input context and runs Qt's event
// loop, which also dispatches GLib and therefore IBus. It ends when the daemon goes away or on
// SIGTERM or SIGINT.

#include <QGuiApplication>

#include "input_method_server.h"

int main(int argc, char** argv) {
  const ruvelo::app::ServerOptions options = ruvelo::app::ServerOptions::parse(argc, argv);
  QGuiApplication application(argc, argv);
  return ruvelo::app::runInputMethodServer(application, options);
}
