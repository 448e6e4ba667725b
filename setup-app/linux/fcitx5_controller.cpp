/*
 * Queries and steers a running Fcitx 5 through blocking D-Bus calls on one session-bus connection,
 * opened in the constructor and shared by the methods. Questions about the process go to the bus
 * daemon through busCall; the rest go to Fcitx's controller object through call. Error details are
 * dropped, so a missing bus, a timeout and a refused call look alike: an empty, zero, false or
 * nullopt result. Each reply that does arrive is owned here and must be released after its values
 * are copied out.
 */
#include "fcitx5_controller.h"

#include <gio/gio.h>

namespace ruvelo::setup {
namespace {

constexpr const char* kName = "org.fcitx.Fcitx5";
constexpr const char* kPath = "/controller";
constexpr const char* kInterface = "org.fcitx.Fcitx.Controller1";
// Limits each call separately, and the calling thread is blocked meanwhile; a sequence of calls
// can take several times as long.
constexpr int kTimeoutMs = 5000;

// Needs a non-null bus, which the callers check. GLib turns a reply of another type than replyType
// into a failure, so the callers may unpack a non-null reply without checking its type.
GVariant* busCall(GDBusConnection* bus, const char* method, GVariant* parameters,
                  const char* replyType) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, parameters,
                                     G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                     kTimeoutMs, nullptr, nullptr);
}

}  // namespace

Fcitx5Controller::Fcitx5Controller()
    : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {}

Fcitx5Controller::~Fcitx5Controller() {
  // Gives back only this object's reference; GLib shares the session connection within the
  // process.
  if (bus_ != nullptr) g_object_unref(bus_);
}

GVariant* Fcitx5Controller::call(const char* method, GVariant* parameters,
                                 const char* replyType) const {
  if (bus_ == nullptr) {
    // A freshly built variant has a floating reference that the D-Bus call would normally take
    // over. Without a call it must be sunk and released here, or it would leak.
    if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
    return nullptr;
  }
  // The no-auto-start flag keeps a mere question from launching Fcitx when it is not running.
  return g_dbus_connection_call_sync(bus_, kName, kPath, kInterface, method, parameters,
                                     G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                     kTimeoutMs, nullptr, nullptr);
}

bool Fcitx5Controller::running() const {
  if (bus_ == nullptr) return false;
  GVariant* reply = busCall(bus_, "NameHasOwner", g_variant_new("(s)", kName), "(b)");
  if (reply == nullptr) return false;
  // Must be a gboolean, which is int-sized: g_variant_get writes that many bytes, more than a bool
  // usually holds.
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// Zero stands for no known process: no bus, no owner of the name, or a failed call.
long Fcitx5Controller::processID() const {
  if (bus_ == nullptr) return 0;
  GVariant* reply =
      busCall(bus_, "GetConnectionUnixProcessID", g_variant_new("(s)", kName), "(u)");
  if (reply == nullptr) return 0;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return static_cast<long>(pid);
}

std::vector<std::string> Fcitx5Controller::groups() const {
  std::vector<std::string> names;
  GVariant* reply = call("InputMethodGroups", nullptr, "(as)");
  if (reply == nullptr) return names;
  GVariantIter* iter = nullptr;
  // Allocates an iterator that has to be freed. The names read with "&s" point into the reply, so
  // they are copied before it is released.
  g_variant_get(reply, "(as)", &iter);
  const gchar* name = nullptr;
  while (g_variant_iter_next(iter, "&s", &name)) names.emplace_back(name);
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return names;
}

std::string Fcitx5Controller::currentGroup() const {
  GVariant* reply = call("CurrentInputMethodGroup", nullptr, "(s)");
  if (reply == nullptr) return {};
  const gchar* name = nullptr;
  // The name is borrowed from the reply, hence the copy before the unref.
  g_variant_get(reply, "(&s)", &name);
  std::string result = name;
  g_variant_unref(reply);
  return result;
}

// A failed call gives nullopt, while a group without input methods gives a value with empty items,
// so callers can tell the two apart.
std::optional<Fcitx5Group> Fcitx5Controller::group(const std::string& name) const {
  GVariant* reply = call("InputMethodGroupInfo", g_variant_new("(s)", name.c_str()), "(sa(ss))");
  if (reply == nullptr) return std::nullopt;
  Fcitx5Group group;
  const gchar* layout = nullptr;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(&sa(ss))", &layout, &iter);
  group.layout = layout;
  const gchar* method = nullptr;
  const gchar* itemLayout = nullptr;
  // Each item is a pair: the input method's name, then its own layout.
  while (g_variant_iter_next(iter, "(&s&s)", &method, &itemLayout)) {
    group.items.emplace_back(method, itemLayout);
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return group;
}

// Sends the layout and the full item list in the given order, not a difference, so a caller
// changing one item must pass the others along as well.
bool Fcitx5Controller::setGroup(const std::string& name, const Fcitx5Group& group) const {
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("a(ss)"));
  for (const auto& [method, layout] : group.items) {
    g_variant_builder_add(&items, "(ss)", method.c_str(), layout.c_str());
  }
  // g_variant_new uses up the builder, so it needs no clearing, even when the call fails.
  GVariant* reply = call("SetInputMethodGroupInfo",
                         g_variant_new("(ssa(ss))", name.c_str(), group.layout.c_str(), &items),
                         "()");
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

std::vector<std::string> Fcitx5Controller::inputMethods() const {
  std::vector<std::string> names;
  GVariant* reply = call("AvailableInputMethods", nullptr, "(a(ssssssb))");
  if (reply == nullptr) return names;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(a(ssssssb))", &iter);
  const gchar* unique = nullptr;
  // A null pointer skips a field: only the first of the seven is read, and no memory is allocated
  // for the others.
  while (g_variant_iter_next(iter, "(&ssssssb)", &unique, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr)) {
    names.emplace_back(unique);
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return names;
}

// An addon that is not listed gives false, just like a failed call.
bool Fcitx5Controller::addonEnabled(const std::string& addon) const {
  GVariant* reply = call("GetAddons", nullptr, "(a(sssibb))");
  if (reply == nullptr) return false;
  bool enabled = false;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(a(sssibb))", &iter);
  const gchar* unique = nullptr;
  gboolean on = FALSE;
  // Of the two booleans at the end, the first is skipped and the last is stored in on.
  while (g_variant_iter_next(iter, "(&sssibb)", &unique, nullptr, nullptr, nullptr, nullptr,
                             &on)) {
    if (addon == unique) enabled = on;
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  return enabled;
}

bool Fcitx5Controller::refresh() const {
  GVariant* reply = call("Refresh", nullptr, "()");
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

// True means the request was answered, not that Fcitx is already back; running can be asked for
// that.
bool Fcitx5Controller::restart() const {
  GVariant* reply = call("Restart", nullptr, "()");
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

// The reply carries no value, so true says only that the call returned without an error.
bool Fcitx5Controller::setCurrentInputMethod(const std::string& name) const {
  GVariant* reply = call("SetCurrentIM", g_variant_new("(s)", name.c_str()), "()");
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace ruvelo::setup
