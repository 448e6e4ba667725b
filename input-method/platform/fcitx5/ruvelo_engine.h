#pragma once
// The fcitx5 front end of the input method: the addon "ruvelo", an InputMethodEngineV2 on the same
// typing core as the IBus engine. Each input context gets one InputController and the TextClient
// that shows its marked text as fcitx5's preedit (fcitx_text_client.h); the process-wide host,
// voice typing through the companion (RuveloVoice of the bundle the addon lies in) and the menu are
// EngineServices', run on GLib's main context, which fcitx5's event loop drives (glib_on_fcitx.h).
//
// What fcitx5 5.0.21 and its clients do, and what the engine does for it (read from their sources
// and seen through a private fcitx5):
//
//   key press        -> handleEvent with the key at its position (the X key code less 8 is the
//                       evdev code) and the X11 modifier state. A key the controller does not
//                       consume is left unfiltered, also when it ended a syllable: fcitx5 brings it
//                       to the application after the commit. For clients that ask for it
//                       (KeyEventOrderFix: the GTK 3 and Qt modules) fcitx5 holds back the commit
//                       while the key is handled and forwards an unfiltered key behind it; the GTK 4
//                       module (which drops forwarded keys) gets the key back unconsumed in the reply
//                       after the commit signal; the XIM front end sends the commit at once and the
//                       key back after it, on the same connection.
//   focus out        -> fcitx5 itself commits the client preedit unless the client says it commits
//                       its own copy (ClientUnfocusCommit: Qt, which does so before it tells fcitx5);
//                       either way the syllable shown in the application is typed once, and the
//                       engine empties its controller without a commit. For Qt it leaves the
//                       preedit alone: when another program's input context takes the focus,
//                       fcitx5 moves it before Qt has committed its copy (Qt leaves its window a
//                       moment later), and taking the preedit down would clear that copy too, so
//                       the syllable would be lost. A syllable shown in
//                       fcitx5's panel instead (a client without preedit, such as xterm over XIM)
//                       is committed by the engine.
//   reset            -> Qt commits its own copy first (ClientUnfocusCommit): the engine drops its
//                       syllable; every other client commits nothing on reset, so the engine does,
//                       where the client's caret is.
//   input-method switch or deactivation -> the engine commits the syllable.
//   status-area actions -> the menu: "Voice typing", "Burmese Keyboard Layout", "About Ruvelo…".
//
// Thread: fcitx5's main thread.

#include <fcitx/addonfactory.h>
#include <fcitx/addonmanager.h>
#include <fcitx/inputcontextproperty.h>
#include <fcitx/inputmethodengine.h>
#include <fcitx/instance.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_services.h"
#include "glib_on_fcitx.h"
#include "input_menu.h"

namespace ruvelo::fcitx5 {

class EngineSession;
class MenuItemAction;

class RuveloEngine final : public fcitx::InputMethodEngineV2 {
 public:
  explicit RuveloEngine(fcitx::Instance* instance);
  ~RuveloEngine() override;

  void keyEvent(const fcitx::InputMethodEntry& entry, fcitx::KeyEvent& event) override;
  void activate(const fcitx::InputMethodEntry& entry, fcitx::InputContextEvent& event) override;
  void deactivate(const fcitx::InputMethodEntry& entry, fcitx::InputContextEvent& event) override;
  void reset(const fcitx::InputMethodEntry& entry, fcitx::InputContextEvent& event) override;

  // The session of an input context, made on first use.
  EngineSession& session(fcitx::InputContext& context);
  // Runs a menu item's action in the input context it was chosen in.
  void perform(fcitx::InputContext* context, MenuAction action);

  // For the sessions: they come and go with their input contexts.
  void attach(EngineSession* session);
  void detach(EngineSession* session);

 private:
  void refreshMenus();
  void setAuxiliaryText(const std::optional<std::string>& text);
  void placeAuxiliaryText();

  fcitx::Instance* instance_;
  GlibOnFcitx glib_;
  std::unique_ptr<app::EngineServices> services_;
  std::vector<std::unique_ptr<MenuItemAction>> actions_;
  std::vector<EngineSession*> live_;
  std::optional<std::string> auxiliaryText_;
  EngineSession* auxiliaryShownOn_ = nullptr;
  // Sessions reach the host: the factory (and so every session) goes before the services.
  std::unique_ptr<fcitx::FactoryFor<EngineSession>> factory_;
};

class RuveloEngineFactory final : public fcitx::AddonFactory {
 public:
  fcitx::AddonInstance* create(fcitx::AddonManager* manager) override;
};

}  // namespace ruvelo::fcitx5
