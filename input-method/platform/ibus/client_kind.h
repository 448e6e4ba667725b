#pragma once
// What the engine must do differently for the IBus client in front of it, told by the name the
// client gave when it created its input context (the daemon passes it with every focus).
//
//   Qt's IBus input context ("QIBusInputContext") commits its own copy of the preedit whenever its
//   focus moves, its window is left or a widget asks it to commit, and then resets the context.
//   It does not tell the daemon so, and for a preedit in commit mode the daemon would commit the
//   preedit a second time on that reset, after focus has moved: the syllable would be typed twice.
//   Qt gets its preedit in clear mode.
//   Every other client gets the preedit in commit mode: GTK's module commits it itself and says so,
//   and for XIM clients and plain clients the daemon commits it on focus out and reset. Without
//   that the syllable would be lost, because the daemon hands the engine to the next input context
//   before the engine hears of the focus change.
//
// A key that ends a syllable and is then meant for the application is always forwarded by the
// engine after the commit (see ibus_engine.cpp), which keeps the order in every client.
//
// Pure: no IBus headers.

#include <string_view>

namespace ruvelo::ibus {

struct ClientKind {
  // The client commits the preedit it shows by itself before it resets or loses focus.
  bool commitsPreeditItself = false;

  bool operator==(const ClientKind&) const = default;
};

ClientKind clientKind(std::string_view clientName);

}  // namespace ruvelo::ibus
