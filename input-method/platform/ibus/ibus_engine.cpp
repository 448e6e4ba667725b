#include "ibus_engine.h"

#include <ibus.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client_kind.h"
#include "input_controller.h"
#include "key_translation.h"
#include "menu_properties.h"
#include "preedit_client.h"

namespace ruvelo::ibus {

namespace StateBit = evdev::StateBit;
static_assert(StateBit::kShift == IBUS_SHIFT_MASK && StateBit::kLock == IBUS_LOCK_MASK &&
              StateBit::kControl == IBUS_CONTROL_MASK && StateBit::kMod1 == IBUS_MOD1_MASK &&
              StateBit::kMod2 == IBUS_MOD2_MASK && StateBit::kMod4 == IBUS_MOD4_MASK &&
              StateBit::kMod5 == IBUS_MOD5_MASK && StateBit::kSuper == IBUS_SUPER_MASK &&
              StateBit::kRelease == IBUS_RELEASE_MASK);

namespace {
class EngineSession;
}  // namespace

// What the engine sessions of the process share.
struct EngineSessions::State {
  explicit State(InputHost& inputHost)
      : host(inputHost),
        gnomeShellServesWayland(ibus::gnomeShellServesWayland(environment("XDG_CURRENT_DESKTOP"),
                                                              environment("WAYLAND_DISPLAY"),
                                                              environment("XDG_SESSION_TYPE"))) {}

  static std::string environment(const char* name) {
    const gchar* value = g_getenv(name);
    return value != nullptr ? value : "";
  }

  InputHost& host;
  // Whether GNOME Shell serves the session's Wayland programs, for a client that gives no name
  // (client_kind.h).
  bool gnomeShellServesWayland;
  // Live engine sessions, for refreshMenus.
  std::vector<EngineSession*> live;
  // The auxiliary text the voice session shows without a window, and the engine showing it.
  std::optional<std::string> auxiliaryText;
  EngineSession* auxiliaryShownOn = nullptr;
  // The engine served, the factory and the number of engines made (for their object paths).
  std::string engineName;
  IBusFactory* factory = nullptr;
  gulong createHandler = 0;
  unsigned made = 0;
};

namespace {

// What one engine object holds: its client and controller, and the menu it last registered.
class EngineSession {
 public:
  EngineSession(IBusEngine* engine, EngineSessions::State& sessions)
      : engine_(engine),
        sessions_(sessions),
        client_(engine),
        controller_(&client_, &sessions.host) {}

  IBusEngine* engine() const { return engine_; }
  EngineSessions::State& sessions() { return sessions_; }
  InputController& controller() { return controller_; }
  PreeditClient& client() { return client_; }

  // The client now in focus, by the name it gave the daemon (null when the focus named none), and
  // the capabilities it set, which follow every focus.
  void setClientName(const char* name) {
    clientName_ = name != nullptr ? name : "";
    updateProtocol();
  }
  void setCapabilities(unsigned capabilities) {
    capabilities_ = capabilities;
    updateProtocol();
  }
  // The content type the client set (each focus brings the client's).
  void setContentType(unsigned purpose, unsigned hints) {
    contentType_ = ContentType{purpose, hints};
    updateProtocol();
  }
  const ClientProtocol& protocol() const { return protocol_; }

  // Runs a controller operation that commits the syllable, without letting it reach the client:
  // the client has committed the preedit it showed already.
  template <typename Operation>
  void withoutClient(Operation operation) {
    controller_.setClient(nullptr);
    operation(controller_);
    controller_.setClient(&client_);
    client_.forgetPreedit();
  }

  // A syllable the daemon cleared from the client without committing it as the focus left
  // (client_kind.h), kept to be typed when the focus comes back to that input context. The focus
  // may visit other programs' input contexts meanwhile. When the next focus is the daemon's own
  // context, the client left the focus itself and the daemon committed the syllable then.
  void keepClearedSyllable(const char* contextPath) {
    const std::u32string_view shown = client_.shownPreedit();
    if (!protocol_.retypeSyllableClearedOnFocusOut || contextPath == nullptr || shown.empty()) {
      return;
    }
    cleared_ = {contextPath, std::u32string(shown), true};
  }
  void retypeClearedSyllable(const char* contextPath, const char* clientName) {
    if (cleared_.nextFocus && g_strcmp0(clientName, "fake") == 0) cleared_ = {};
    cleared_.nextFocus = false;
    if (contextPath == nullptr || cleared_.contextPath != contextPath) return;
    client_.insertText(cleared_.text, {});
    cleared_ = {};
  }
  // The daemon committed the syllable after all (an engine switch).
  void forgetClearedSyllable() { cleared_ = {}; }

  // Registers the menu as properties when it differs from the one last registered (or always).
  void showMenu(bool always) {
    std::vector<menu::PropertySpec> specs = menu::menuProperties(controller_.menu());
    if (!always && specs == shown_) return;
    IBusPropList* list = ibus_prop_list_new();
    for (const menu::PropertySpec& spec : specs) {
      IBusProperty* property = ibus_property_new(
          spec.key.c_str(), spec.separator ? PROP_TYPE_SEPARATOR : PROP_TYPE_NORMAL,
          ibus_text_new_from_string(spec.label.c_str()), nullptr,
          ibus_text_new_from_string(spec.tooltip.c_str()), TRUE, TRUE, PROP_STATE_UNCHECKED,
          nullptr);
      ibus_prop_list_append(list, property);
    }
    ibus_engine_register_properties(engine_, list);
    shown_ = std::move(specs);
  }

  void showAuxiliaryText(const std::string& text) {
    ibus_engine_update_auxiliary_text(engine_, ibus_text_new_from_string(text.c_str()), TRUE);
  }
  void hideAuxiliaryText() { ibus_engine_hide_auxiliary_text(engine_); }

  bool active = false;

 private:
  void updateProtocol() {
    protocol_ = clientProtocol(clientName_, capabilities_, sessions_.gnomeShellServesWayland,
                               contentType_);
    client_.setComposeInText(protocol_.composeInText);
  }

  IBusEngine* engine_;
  EngineSessions::State& sessions_;
  std::string clientName_;
  unsigned capabilities_ = 0;
  ContentType contentType_;
  ClientProtocol protocol_;
  PreeditClient client_;
  InputController controller_;
  std::vector<menu::PropertySpec> shown_;
  struct ClearedSyllable {
    std::string contextPath;
    std::u32string text;
    // No focus has come since the syllable was kept.
    bool nextFocus = false;
  };
  ClearedSyllable cleared_;
};

// Shows the auxiliary text on the engine being typed into, taking it off any other.
void placeAuxiliaryText(EngineSessions::State& sessions) {
  EngineSession* target = nullptr;
  if (sessions.auxiliaryText) {
    for (EngineSession* session : sessions.live) {
      if (&session->controller() == sessions.host.current()) target = session;
    }
  }
  if (sessions.auxiliaryShownOn != nullptr && sessions.auxiliaryShownOn != target) {
    sessions.auxiliaryShownOn->hideAuxiliaryText();
  }
  if (target != nullptr) target->showAuxiliaryText(*sessions.auxiliaryText);
  sessions.auxiliaryShownOn = target;
}

void refreshSessionMenus(EngineSessions::State& sessions) {
  // Copy: registering properties does not call back into the engines, but stay safe if it did.
  const std::vector<EngineSession*> live = sessions.live;
  for (EngineSession* session : live) {
    if (session->active) session->showMenu(false);
  }
}

}  // namespace
}  // namespace ruvelo::ibus

extern "C" {
struct RuveloInputController {
  IBusEngine parent;
  ruvelo::ibus::EngineSession* session;
};
struct RuveloInputControllerClass {
  IBusEngineClass parent;
};
}

namespace {

// The base class (IBusEngine), whose handlers each override chains up to.
IBusEngineClass* gParentClass = nullptr;

using ruvelo::ibus::EngineSession;

EngineSession* sessionOf(IBusEngine* engine) {
  return reinterpret_cast<RuveloInputController*>(engine)->session;
}

void activate(IBusEngine* engine) {
  EngineSession* session = sessionOf(engine);
  if (session == nullptr) return;
  session->active = true;
  session->controller().activateServer();
  session->showMenu(true);
  // The voice session's text follows the user to the field that receives its words.
  if (session->sessions().auxiliaryText) ruvelo::ibus::placeAuxiliaryText(session->sessions());
}

void deactivate(IBusEngine* engine) {
  EngineSession* session = sessionOf(engine);
  if (session == nullptr || !session->active) return;
  session->active = false;
  session->withoutClient(
      [](ruvelo::InputController& controller) { controller.deactivateServer(); });
}

// A key held with Control, Alt or Super: a shortcut.
bool isShortcut(guint state) {
  return (state & (IBUS_CONTROL_MASK | IBUS_MOD1_MASK | IBUS_SUPER_MASK | IBUS_MOD4_MASK)) != 0;
}

// Whether the client would type text for the key: a printable character, not a shortcut.
bool typesText(guint keyval, guint state) {
  const gunichar character = ibus_keyval_to_unicode(keyval);
  return !isShortcut(state) && character != 0 && g_unichar_isprint(character);
}

gboolean processKeyEvent(IBusEngine* engine, guint keyval, guint keycode, guint state) {
  EngineSession* session = sessionOf(engine);
  if (session == nullptr) return FALSE;
  const ruvelo::KeyEvent event = ruvelo::evdev::translateKeyEvent(keycode, state);
  const unsigned callsBefore = session->client().calls();
  // A shortcut is no such key: the widget would act on it (select all) with the preedit showing.
  const bool leaveSyllable = session->protocol().leaveSyllableForControlKeys &&
                             !typesText(keyval, state) && !isShortcut(state);
  const bool consumed = session->controller().handleEvent(
      event, leaveSyllable ? ruvelo::InputController::ClientKeys::leaveSyllable
                           : ruvelo::InputController::ClientKeys::commitSyllable);
  // The Option-V chord may have changed the voice typing phase.
  if (event.type == ruvelo::EventType::keyDown)
    ruvelo::ibus::refreshSessionMenus(session->sessions());
  if (consumed) return TRUE;
  if (session->client().calls() == callsBefore) return FALSE;
  // The key ended the syllable and is meant for the application, which must get it after the
  // commit (client_kind.h). Asynchronous GTK clients give an unconsumed key to the widget after the
  // commit signal that preceded the reply (GTK 4 loses forwarded keys). The others get it forwarded
  // on the signal path behind the commit: ibus-x11, synchronous as Debian ships it, would hand an
  // unconsumed key to the X client before the commit.
  if (session->protocol().returnKeyUnconsumed) return FALSE;
  ibus_engine_forward_key_event(engine, keyval, keycode, state);
  return TRUE;
}

void focusIn(IBusEngine* engine) {
  // A focus without the client's name: the capabilities that follow tell what it is.
  if (EngineSession* session = sessionOf(engine)) session->setClientName(nullptr);
  activate(engine);
  gParentClass->focus_in(engine);
}

void focusOut(IBusEngine* engine) {
  deactivate(engine);
  gParentClass->focus_out(engine);
}

// The daemon calls these instead of focus in and out for an engine with "has-focus-id".
void focusInId(IBusEngine* engine, const gchar* objectPath, const gchar* client) {
  if (EngineSession* session = sessionOf(engine)) session->setClientName(client);
  activate(engine);
  gParentClass->focus_in_id(engine, objectPath, client);
  if (EngineSession* session = sessionOf(engine)) {
    session->retypeClearedSyllable(objectPath, client);
  }
}

void focusOutId(IBusEngine* engine, const gchar* objectPath) {
  if (EngineSession* session = sessionOf(engine)) session->keepClearedSyllable(objectPath);
  deactivate(engine);
  gParentClass->focus_out_id(engine, objectPath);
}

void enable(IBusEngine* engine) {
  activate(engine);
  gParentClass->enable(engine);
}

void disable(IBusEngine* engine) {
  if (EngineSession* session = sessionOf(engine)) session->forgetClearedSyllable();
  deactivate(engine);
  gParentClass->disable(engine);
}

void reset(IBusEngine* engine) {
  if (EngineSession* session = sessionOf(engine)) {
    if (session->protocol().commitOnReset) {
      // Nothing else commits the syllable in this client: it is typed where the client's caret is.
      session->controller().commitComposition();
    } else {
      // The daemon has committed the preedit on this reset; a client that committed it already
      // now holds it twice.
      if (session->protocol().deleteSecondCopyOnReset) {
        session->client().deleteSecondCopyOfPreedit();
      }
      session->withoutClient(
          [](ruvelo::InputController& controller) { controller.commitComposition(); });
    }
  }
  gParentClass->reset(engine);
}

void setCapabilities(IBusEngine* engine, guint capabilities) {
  if (EngineSession* session = sessionOf(engine)) session->setCapabilities(capabilities);
  gParentClass->set_capabilities(engine, capabilities);
}

void setContentType(IBusEngine* engine, guint purpose, guint hints) {
  if (EngineSession* session = sessionOf(engine)) session->setContentType(purpose, hints);
  gParentClass->set_content_type(engine, purpose, hints);
}

void propertyActivate(IBusEngine* engine, const gchar* name, guint state) {
  EngineSession* session = sessionOf(engine);
  if (session != nullptr && name != nullptr) {
    if (const auto action = ruvelo::menu::actionForProperty(name)) {
      session->controller().perform(*action);
      ruvelo::ibus::refreshSessionMenus(session->sessions());
    }
  }
  gParentClass->property_activate(engine, name, state);
}

void destroy(IBusObject* object) {
  auto* self = reinterpret_cast<RuveloInputController*>(object);
  if (EngineSession* session = self->session) {
    ruvelo::ibus::EngineSessions::State& sessions = session->sessions();
    std::erase(sessions.live, session);
    if (sessions.auxiliaryShownOn == session) sessions.auxiliaryShownOn = nullptr;
    self->session = nullptr;
    delete session;
  }
  IBUS_OBJECT_CLASS(gParentClass)->destroy(object);
}

// Asks the daemon for the focus calls that name the client ("has-focus-id", a construct-only
// property the factory does not set).
GObject* construct(GType type, guint count, GObjectConstructParam* properties) {
  for (guint i = 0; i < count; ++i) {
    if (g_strcmp0(g_param_spec_get_name(properties[i].pspec), "has-focus-id") == 0) {
      g_value_set_boolean(properties[i].value, TRUE);
    }
  }
  return G_OBJECT_CLASS(gParentClass)->constructor(type, count, properties);
}

// The session comes from EngineSessions once the object exists (makeEngine).
void instanceInit(GTypeInstance* instance, gpointer /*klass*/) {
  reinterpret_cast<RuveloInputController*>(instance)->session = nullptr;
}

// The factory's "create-engine" handler: a new engine object with a session of `data`.
IBusEngine* makeEngine(IBusFactory* /*factory*/, const gchar* name, gpointer data) {
  auto& sessions = *static_cast<ruvelo::ibus::EngineSessions::State*>(data);
  if (name == nullptr || sessions.engineName != name) return nullptr;
  gchar* path = g_strdup_printf("/org/freedesktop/IBus/Engine/%u", ++sessions.made);
  IBusEngine* engine =
      ibus_engine_new_with_type(ruvelo::ibus::engineType(), name, path,
                                ibus_service_get_connection(IBUS_SERVICE(sessions.factory)));
  g_free(path);
  auto* session = new EngineSession(engine, sessions);
  reinterpret_cast<RuveloInputController*>(engine)->session = session;
  sessions.live.push_back(session);
  return engine;
}

void classInit(gpointer klass, gpointer /*data*/) {
  gParentClass = IBUS_ENGINE_CLASS(g_type_class_peek_parent(klass));
  G_OBJECT_CLASS(klass)->constructor = construct;
  IBUS_OBJECT_CLASS(klass)->destroy = destroy;
  IBusEngineClass* engine = IBUS_ENGINE_CLASS(klass);
  engine->process_key_event = processKeyEvent;
  engine->focus_in = focusIn;
  engine->focus_out = focusOut;
  engine->focus_in_id = focusInId;
  engine->focus_out_id = focusOutId;
  engine->enable = enable;
  engine->disable = disable;
  engine->reset = reset;
  engine->set_capabilities = setCapabilities;
  engine->set_content_type = setContentType;
  engine->property_activate = propertyActivate;
}

}  // namespace

namespace ruvelo::ibus {

GType engineType() {
  // The platform knows the engine class by this name.
  static const GType type = g_type_register_static_simple(
      IBUS_TYPE_ENGINE, "RuveloInputController", sizeof(RuveloInputControllerClass), classInit,
      sizeof(RuveloInputController), instanceInit, GTypeFlags{});
  return type;
}

EngineSessions::EngineSessions(InputHost& host) : state_(std::make_unique<State>(host)) {}

EngineSessions::~EngineSessions() {
  if (state_->factory != nullptr) {
    g_signal_handler_disconnect(state_->factory, state_->createHandler);
    g_object_unref(state_->factory);
  }
  for (EngineSession* session : state_->live) {
    reinterpret_cast<RuveloInputController*>(session->engine())->session = nullptr;
    delete session;
  }
}

void EngineSessions::serve(IBusFactory* factory, const std::string& engineName) {
  state_->engineName = engineName;
  state_->factory = IBUS_FACTORY(g_object_ref(factory));
  state_->createHandler =
      g_signal_connect_data(factory, "create-engine", reinterpret_cast<GCallback>(makeEngine),
                            state_.get(), nullptr, GConnectFlags{});
}

void EngineSessions::refreshMenus() { refreshSessionMenus(*state_); }

void EngineSessions::setAuxiliaryText(const std::optional<std::string>& text) {
  state_->auxiliaryText = text;
  placeAuxiliaryText(*state_);
}

}  // namespace ruvelo::ibus
