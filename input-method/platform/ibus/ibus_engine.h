#pragma once
// The IBus engine of the input method: a GObject subclass of IBusEngine (type name
// "RuveloInputController") that the daemon asks the factory for, one per input context. Each engine
// object owns one InputController and the TextClient that shows its marked text as preedit and
// inserts its text as commits; the controller lives and dies with the engine object.
//
//   focus in, enable          -> activateServer, and the menu is registered as engine properties;
//                                the focus names the client and the capabilities that follow it
//                                choose the client protocol (client_kind.h)
//   focus out, disable        -> deactivateServer, with the commit already made: the daemon (commit
//                                mode) or the client's IM module commits the shown syllable (which
//                                is exactly the text commitAll would insert) before the engine hears
//                                of it. The engine empties its controller without client calls; its
//                                own commit would arrive twice, or in whichever client has focus
//                                next, or (after a disable) nowhere.
//   reset                     -> commitComposition: dropped like a focus out where the client, its
//                                module or the daemon commits the preedit on reset; committed by
//                                the engine where nothing else would (GTK 4 and LibreOffice in
//                                GTK's asynchronous modes), so that the syllable is never lost.
//   key press          -> handleEvent with the translated key; releases are never key-down events.
//                         A key the controller does not consume after it changed the text (the
//                         key that ends a syllable) reaches the application after the commit:
//                         returned unconsumed to asynchronous GTK clients, forwarded (and reported
//                         consumed) to every other client. Synchronous GTK 4 gets a key that types
//                         no text unconsumed with the syllable still composing, and commits its
//                         preedit in place itself before it acts on the key.
//   property activate  -> the menu item's action
//
// The engine objects are made by EngineSessions::serve, which gives each its session: the engine
// sessions of the process share their host (input_host.h) and the auxiliary text of voice typing.
//
// Thread: main thread only (the thread that runs the default GLib main context).

#include <glib-object.h>
#include <ibus.h>

#include <memory>
#include <optional>
#include <string>

#include "input_host.h"

namespace ruvelo::ibus {

// The engine's GObject type.
GType engineType();

// The live engine sessions of the process, owned by its host object.
class EngineSessions {
 public:
  explicit EngineSessions(InputHost& host);
  // Engines still alive lose their sessions (they then ignore every call).
  ~EngineSessions();
  EngineSessions(const EngineSessions&) = delete;
  EngineSessions& operator=(const EngineSessions&) = delete;

  // Makes the engines named `engineName` that the daemon asks `factory` for, each with a session
  // of this object. The factory must not outlive this object.
  void serve(IBusFactory* factory, const std::string& engineName);

  // Registers the properties again on every engine whose menu has changed since it was last
  // shown: call it whenever the voice typing phase changes.
  void refreshMenus();

  // Shows `text` as the auxiliary text of the engine being typed into (the one whose controller
  // is the host's current one), or takes it down for nullopt. While set, the text moves to each
  // engine that becomes active, as the words it stands for will go there.
  void setAuxiliaryText(const std::optional<std::string>& text);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace ruvelo::ibus
