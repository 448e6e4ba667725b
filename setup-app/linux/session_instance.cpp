/*
 * Lets a program claim a bus name and answer requests sent to it, or pass its own request to the
 * program that holds the name. A constructor makes the connection, claim() exports the object and
 * asks for the name, and the returned role tells the caller whether to go on to activateFirst().
 * Incoming calls reach handleCall(), which checks the method and the caller's user, replies, and
 * then runs the callback given to claim(). That callback lives in Exported, which GIO knows by a
 * plain pointer, so it has to outlast the registration.
 */
#include "session_instance.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <string>

namespace ruvelo::setup {
namespace {

constexpr const char* kObjectPath = "/com/ruvelo/mac/Setup";
constexpr const char* kInterface = "com.ruvelo.mac.Setup";
constexpr const char* kIntrospection =
    "<node><interface name='com.ruvelo.mac.Setup'>"
    "<method name='Activate'><arg type='s' name='startup_id' direction='in'/></method>"
    "</interface></node>";
// How long a later start waits for the window's owner to answer.
constexpr int kActivateTimeoutMs = 5000;
// A longer startup-notification id is not one a launcher made: the window is shown without it
// (each 20 bytes of the id are one message to the X server).
constexpr std::size_t kLongestStartupID = 1024;

// The user id behind a bus name, asked of the bus itself; nullopt when it cannot tell.
std::optional<guint32> callerUser(GDBusConnection* connection, const gchar* sender) {
  // The answer comes from the bus daemon, not from the caller, so a caller cannot claim another
  // user id. The call blocks for at most one second.
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixUser", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  if (reply == nullptr) return std::nullopt;
  guint32 user = 0;
  g_variant_get(reply, "(u)", &user);
  g_variant_unref(reply);
  return user;
}

}  // namespace

// Its address is handed to GIO as the handler's data, so it must stay put until the object is
// unregistered. A registration of 0 means that nothing is registered.
struct SessionInstance::Exported {
  std::function<void(const std::string&)> activate;
  GDBusNodeInfo* node = nullptr;
  guint registration = 0;
};

namespace {

void handleCall(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                gpointer data) {
  auto* exported = static_cast<SessionInstance::Exported*>(data);
  // The type is checked before the string is unpacked, because g_variant_get() requires a value
  // that matches its format.
  if (g_strcmp0(method, "Activate") != 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "unknown method");
    return;
  }
  // An empty optional equals no user id, so a caller whose user cannot be found out is refused
  // too.
  if (callerUser(connection, sender) != static_cast<guint32>(::getuid())) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED,
                                          "only this user's programs may ask");
    return;
  }
  const gchar* startupID = nullptr;
  g_variant_get(parameters, "(&s)", &startupID);
  // Answered first: the caller need not wait for the window.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  std::string id = startupID != nullptr ? startupID : "";
  // An id of 1,024 bytes is passed on; one of 1,025 becomes empty, and the callback still runs.
  if (id.size() > kLongestStartupID) id.clear();
  if (exported->activate) exported->activate(id);
}

const GDBusInterfaceVTable kVTable = {handleCall, nullptr, nullptr, {}};

}  // namespace

SessionInstance::SessionInstance() {
  connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

SessionInstance::SessionInstance(const std::string& address) {
  // The message-bus flag makes GIO introduce itself to the bus and get a unique name, which it
  // needs before it can ask for others.
  connection_ = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

SessionInstance::~SessionInstance() {
  // Unregistering comes first, while the connection and the handler's data both still exist;
  // exported_ itself is freed only after this body ends.
  if (exported_) {
    if (exported_->registration != 0 && connection_ != nullptr) {
      g_dbus_connection_unregister_object(connection_, exported_->registration);
    }
    if (exported_->node != nullptr) g_dbus_node_info_unref(exported_->node);
  }
  if (connection_ != nullptr) g_object_unref(connection_);
}

SessionInstance::Role SessionInstance::claim(
    std::function<void(const std::string& startupID)> activate) {
  if (connection_ == nullptr || g_dbus_connection_is_closed(connection_)) return Role::alone;
  // The object first, so that no caller finds the name without it.
  exported_ = std::make_unique<Exported>();
  exported_->activate = std::move(activate);
  exported_->node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  if (exported_->node == nullptr) return Role::alone;
  exported_->registration = g_dbus_connection_register_object(
      connection_, kObjectPath, exported_->node->interfaces[0], &kVTable, exported_.get(),
      nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", kSetupBusName, 4u /* DO_NOT_QUEUE */),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  // An error or a timeout of two seconds counts as alone, not as other, since no owner is known
  // that activateFirst() could ask.
  if (reply == nullptr) return Role::alone;
  // Because of DO_NOT_QUEUE a name held by another program is answered with 3, giving Role::other,
  // rather than with 2, a place in the queue for it.
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  // 1: now the owner; 4: already the owner.
  return result == 1 || result == 4 ? Role::first : Role::other;
}

bool SessionInstance::activateFirst(const std::string& startupID) {
  if (connection_ == nullptr) return false;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, kSetupBusName, kObjectPath, kInterface, "Activate",
      g_variant_new("(s)", startupID.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
      kActivateTimeoutMs, nullptr, &error);
  // The error's content is dropped: a timeout, a missing owner and a refusal all come back as
  // false.
  if (error != nullptr) g_error_free(error);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace ruvelo::setup
