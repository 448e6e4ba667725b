/*
 * Drives a real IBus input context and turns what the engine does into trace lines plus a running
 * copy of the committed text and preedit. Key presses go out through sendRaw, which then drains
 * the main context, so the signal callbacks have run and updated the shared state before press
 * decides who got the key. The callbacks run only while the main context is being run, so calls
 * that don't drain show their effects later. The client must be connected and an engine selected
 * before keys are pressed.
 */
#include "ibus_test_client.h"

#include <stdexcept>

#include "key_translation.h"

namespace ruvelo::e2e {
namespace {

std::u32string scalarsOf(IBusText* text) { return scalarsOfUtf8(ibus_text_get_text(text)); }

// An absent text or a null string becomes empty, since building a std::string from a null pointer
// is undefined.
std::string textOf(IBusText* text) {
  const gchar* utf8 = text ? ibus_text_get_text(text) : nullptr;
  return utf8 ? utf8 : "";
}

}  // namespace

// A failure at either early return leaves context_ null, which is what connected() reports. The
// signal handlers hold a raw this pointer, so the object has to stay at one address while the
// context lives.
IbusTestClient::IbusTestClient(const char* clientName, guint capabilities) {
  ibus_init();
  bus_ = ibus_bus_new();
  if (!ibus_bus_is_connected(bus_)) return;
  context_ = ibus_bus_create_input_context(bus_, clientName);
  if (context_ == nullptr) return;
  ibus_input_context_set_capabilities(context_, IBUS_CAP_PREEDIT_TEXT | IBUS_CAP_AUXILIARY_TEXT |
                                                    IBUS_CAP_FOCUS | IBUS_CAP_PROPERTY |
                                                    capabilities);
  g_signal_connect_data(context_, "delete-surrounding-text",
                        reinterpret_cast<GCallback>(onDeleteSurrounding), this, nullptr,
                        GConnectFlags{});
  g_signal_connect_data(context_, "commit-text", reinterpret_cast<GCallback>(onCommit), this,
                        nullptr, GConnectFlags{});
  g_signal_connect_data(context_, "update-preedit-text", reinterpret_cast<GCallback>(onPreedit),
                        this, nullptr, GConnectFlags{});
  g_signal_connect_data(context_, "forward-key-event", reinterpret_cast<GCallback>(onForwardKey),
                        this, nullptr, GConnectFlags{});
  g_signal_connect_data(context_, "register-properties",
                        reinterpret_cast<GCallback>(onRegisterProperties), this, nullptr,
                        GConnectFlags{});
  g_signal_connect_data(context_, "update-auxiliary-text",
                        reinterpret_cast<GCallback>(onAuxiliaryText), this, nullptr,
                        GConnectFlags{});
  g_signal_connect_data(context_, "hide-auxiliary-text",
                        reinterpret_cast<GCallback>(onHideAuxiliaryText), this, nullptr,
                        GConnectFlags{});
  // Keysyms come from the US layout whatever the host keyboard is, which keeps traces the same
  // across machines.
  keymap_ = ibus_keymap_get("us");
}

IbusTestClient::~IbusTestClient() {
  if (context_ != nullptr) {
    // Asks the daemon to destroy its context while the bus is still held; the unref below only
    // gives up the local reference.
    ibus_proxy_destroy(IBUS_PROXY(context_));
    g_object_unref(context_);
  }
  if (keymap_ != nullptr) g_object_unref(keymap_);
  if (bus_ != nullptr) g_object_unref(bus_);
}

// Only deletions that end at the caret (the end of the committed text) are expected.
void IbusTestClient::onDeleteSurrounding(IBusInputContext*, gint offset, guint count,
                                         gpointer self) {
  auto* client = static_cast<IbusTestClient*>(self);
  client->lines_.push_back("delete " + std::to_string(count));
  // offset is relative to the caret, so a range ending there has offset + count = 0. With 5
  // characters committed, offset -2 and count 2 leave 3, while offset -3 and count 2 is logged as
  // out of range and changes nothing. Counts are in characters, which is why committed_ holds
  // UTF-32.
  if (offset + static_cast<gint>(count) != 0 || count > client->committed_.size()) {
    client->lines_.push_back("delete out of range");
    return;
  }
  client->committed_.resize(client->committed_.size() - count);
}

void IbusTestClient::onCommit(IBusInputContext*, IBusText* text, gpointer self) {
  auto* client = static_cast<IbusTestClient*>(self);
  const std::u32string scalars = scalarsOf(text);
  client->committed_ += scalars;
  client->lines_.push_back("insert " + hexScalars(scalars));
}

void IbusTestClient::onPreedit(IBusInputContext*, IBusText* text, guint /*cursor*/,
                               gboolean visible, gpointer self) {
  auto* client = static_cast<IbusTestClient*>(self);
  // A hidden preedit is stored as empty whatever text comes with it, so it logs a bare "marked"
  // like a cleared one.
  client->preedit_ = visible ? scalarsOf(text) : std::u32string();
  const std::string hex = hexScalars(client->preedit_);
  client->lines_.push_back(hex.empty() ? "marked" : "marked " + hex);
}

void IbusTestClient::onForwardKey(IBusInputContext*, guint /*keyval*/, guint /*keycode*/,
                                  guint state, gpointer self) {
  auto* client = static_cast<IbusTestClient*>(self);
  // Releases are skipped so that one forwarded keystroke counts once. The line uses pressing_,
  // because the signal carries IBus key values and not the caller's token.
  if ((state & IBUS_RELEASE_MASK) != 0) return;
  ++client->forwarded_;
  client->lines_.push_back("pass " + client->pressing_);
}

void IbusTestClient::onRegisterProperties(IBusInputContext*, IBusPropList* list, gpointer self) {
  auto* client = static_cast<IbusTestClient*>(self);
  client->properties_.clear();
  // The list is read until the getter returns null past the last index. Each registration replaces
  // the previous set, and the counter shows a repeat even when the contents are equal.
  for (guint i = 0;; ++i) {
    IBusProperty* property = ibus_prop_list_get(list, i);
    if (property == nullptr) break;
    client->properties_.push_back(ShownProperty{
        ibus_property_get_key(property),
        ibus_property_get_prop_type(property) == PROP_TYPE_SEPARATOR,
        textOf(ibus_property_get_label(property)), textOf(ibus_property_get_tooltip(property))});
  }
  ++client->propertyRegistrations_;
}

void IbusTestClient::onAuxiliaryText(IBusInputContext*, IBusText* text, gboolean visible,
                                     gpointer self) {
  auto* client = static_cast<IbusTestClient*>(self);
  client->auxiliaryText_ = visible ? textOf(text) : std::string();
  // The history keeps only texts that were shown; hiding clears the current text and leaves the
  // history alone.
  if (visible) client->auxiliaryTexts_.push_back(client->auxiliaryText_);
}

void IbusTestClient::onHideAuxiliaryText(IBusInputContext*, gpointer self) {
  static_cast<IbusTestClient*>(self)->auxiliaryText_.clear();
}

std::string IbusTestClient::focusAndSelect(const std::string& engine) {
  ibus_input_context_focus_in(context_);
  GError* error = nullptr;
  // The call blocks for up to 30000 ms, leaving time for an engine process to start. It consumes
  // the floating argument variant, while the reply is ours to release.
  GVariant* reply = g_dbus_proxy_call_sync(G_DBUS_PROXY(context_), "SetEngine",
                                           g_variant_new("(s)", engine.c_str()),
                                           G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
  if (reply == nullptr) {
    std::string message = error ? error->message : "SetEngine failed";
    if (error) g_error_free(error);
    return message;
  }
  g_variant_unref(reply);
  // Handles signals that arrived during the blocking call, such as property registration.
  drain();
  return {};
}

// These three don't drain, so use drain() or waitUntil() before checking their effects.
void IbusTestClient::focusIn() { ibus_input_context_focus_in(context_); }
void IbusTestClient::focusOut() { ibus_input_context_focus_out(context_); }
void IbusTestClient::reset() { ibus_input_context_reset(context_); }

bool IbusTestClient::sendRaw(guint keyval, guint evdevCode, guint state) {
  const bool consumed = ibus_input_context_process_key_event(context_, keyval, evdevCode, state);
  // Runs the callbacks for this key before returning; press relies on it when it compares
  // forwarded_.
  drain();
  return consumed;
}

bool IbusTestClient::press(const std::string& token) {
  const ParsedKey key = parseKey(token);
  const auto evdev = evdev::evdevKeyCode(key.code);
  // Thrown before any event is sent, so a bad token leaves no modifier held down.
  if (!evdev) throw std::invalid_argument("no evdev key for " + token);
  const guint state = evdev::keyState(key.flags);

  // Modifier keys go down one by one, each press carrying the state before it.
  guint held = 0;
  for (const HeldModifier& modifier : kHeldModifiers) {
    if ((key.flags & modifier.flag) == 0) continue;
    // The first modifier goes out with no held bits and the second with the first one's bit. Caps
    // Lock is a lock already in effect, so its bit is present from the start.
    sendRaw(modifier.keysym, modifier.evdev, held | (state & evdev::StateBit::kLock));
    held |= evdev::keyState(modifier.flag);
  }
  // Only Shift selects the keysym; the other modifiers reach the engine through state alone.
  const guint keyval = keymap_ ? ibus_keymap_lookup_keysym(keymap_, static_cast<guint16>(*evdev),
                                                           state & evdev::StateBit::kShift)
                               : IBUS_KEY_VoidSymbol;
  pressing_ = token;
  const int forwardedBefore = forwarded_;
  const bool consumed = sendRaw(keyval, *evdev, state);
  if (!consumed) lines_.push_back("pass " + token);
  // A consumed key may still have been forwarded back during sendRaw, which raises forwarded_. If
  // it went from 3 to 4, the engine did not keep the press and onForwardKey has already logged it.
  const bool kept = consumed && forwarded_ == forwardedBefore;
  sendRaw(keyval, *evdev, state | IBUS_RELEASE_MASK);
  for (const HeldModifier& modifier : kHeldModifiers) {
    if ((key.flags & modifier.flag) == 0) continue;
    sendRaw(modifier.keysym, modifier.evdev, state | IBUS_RELEASE_MASK);
  }
  return kept;
}

// An invalid token throws partway, after the earlier keys have been sent.
void IbusTestClient::pressAll(const std::string& keys) {
  forEachKey(keys, [this](const std::string& key) { press(key); });
}

void IbusTestClient::activateProperty(const std::string& key) {
  ibus_input_context_property_activate(context_, key.c_str(), PROP_STATE_UNCHECKED);
}

void IbusTestClient::drain() { drainMainContext(); }

bool IbusTestClient::waitUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
  return runMainContextUntil(done, timeout);
}

}  // namespace ruvelo::e2e
