/*
 * Takes a bus name on the session bus and keeps a local copy of the input-method properties
 * announced there. The constructor subscribes to the signals and then asks for the name. From then
 * on onSignal alone changes the copy, as the main context dispatches signals, so a caller has to
 * run that context before property() can show anything new. Clicks go the other way, as a signal
 * that trigger() broadcasts.
 */
#include "fcitx5_test_panel.h"

#include <sstream>

namespace ruvelo::e2e {
namespace {

// "/Fcitx/NAME:LABEL:ICON:TOOLTIP:TYPE"
std::optional<PanelProperty> parseProperty(const std::string& text) {
  const std::string prefix = "/Fcitx/";
  if (!text.starts_with(prefix)) return std::nullopt;
  std::vector<std::string> fields;
  std::stringstream in(text.substr(prefix.size()));
  std::string field;
  while (std::getline(in, field, ':')) fields.push_back(field);
  // The type is not needed, but four fields are: "a:b:c::t" gives an empty tooltip, while "a:b:c:"
  // is refused, since getline yields no field after a final colon.
  if (fields.size() < 4) return std::nullopt;
  return PanelProperty{fields[0], fields[1], fields[3]};
}

}  // namespace

FcitxTestPanel::FcitxTestPanel() {
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus_ == nullptr) return;
  // Subscribed before the name is requested, so that signals sent in answer to the new owner are
  // not missed.
  subscription_ = g_dbus_connection_signal_subscribe(bus_, nullptr, "org.kde.kimpanel.inputmethod",
                                                     nullptr, nullptr, nullptr,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this,
                                                     nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.kde.impanel", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  if (reply != nullptr) {
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    // The primary owner now, or still (the process's bus connection is shared).
    owned_ = result == 1 || result == 4;
    g_variant_unref(reply);
  }
}

FcitxTestPanel::~FcitxTestPanel() {
  if (bus_ == nullptr) return;
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  // The connection is shared and can outlive this object, so the name would stay owned without an
  // explicit release.
  if (owned_) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ReleaseName", g_variant_new("(s)", "org.kde.impanel"), nullptr, G_DBUS_CALL_FLAGS_NONE,
        10000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }
  g_object_unref(bus_);
}

void FcitxTestPanel::onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* signal, GVariant* parameters, gpointer self) {
  auto* panel = static_cast<FcitxTestPanel*>(self);
  const std::string name = signal;
  if (name == "RegisterProperties") {
    GVariant* list = g_variant_get_child_value(parameters, 0);
    panel->properties_.clear();
    GVariantIter iter;
    g_variant_iter_init(&iter, list);
    const gchar* text = nullptr;
    // "&s" lends a pointer into the list, which therefore stays referenced until the loop ends;
    // parseProperty copies what it keeps.
    while (g_variant_iter_next(&iter, "&s", &text)) {
      if (auto property = parseProperty(text)) panel->properties_.push_back(*property);
    }
    g_variant_unref(list);
    ++panel->registrations_;
  } else if (name == "UpdateProperty") {
    const gchar* text = nullptr;
    g_variant_get(parameters, "(&s)", &text);
    if (auto property = parseProperty(text)) {
      // An update replaces an entry in place, keeping the order; a name not registered is ignored.
      for (PanelProperty& shown : panel->properties_) {
        if (shown.name == property->name) shown = *property;
      }
    }
  }
}

std::optional<PanelProperty> FcitxTestPanel::property(const std::string& name) const {
  for (const PanelProperty& shown : properties_) {
    if (shown.name == name) return shown;
  }
  return std::nullopt;
}

void FcitxTestPanel::trigger(const std::string& name) {
  const std::string property = "/Fcitx/" + name;
  g_dbus_connection_emit_signal(bus_, nullptr, "/org/kde/impanel", "org.kde.impanel",
                                "TriggerProperty", g_variant_new("(s)", property.c_str()), nullptr);
  // Emitting only queues the signal. The flush blocks until it is written out, not until a
  // receiver has acted on it.
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

}  // namespace ruvelo::e2e
