// Presses a key through GNOME Shell itself (Mutter's remote desktop interface on the session bus),
// as a person's keyboard does: the shell gets it first, so Escape leaves the overview the shell
// starts in. (A key injected into Xwayland with XTEST reaches only X windows.)
// Usage: gnome-shell-key Escape|Tab|Return
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kService = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";

GDBusConnection* gBus = nullptr;
std::string gSession;

bool call(const char* method, GVariant* parameters) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(gBus, kService, gSession.c_str(), kSessionInterface, method,
                                  parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply == nullptr) {
    std::fprintf(stderr, "%s: %s\n", method, error->message);
    g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  g_usleep(30 * 1000);
  return true;
}

guint32 keysym(const char* name) {
  if (std::strcmp(name, "Tab") == 0) return 0xff09;
  if (std::strcmp(name, "Return") == 0) return 0xff0d;
  if (std::strcmp(name, "Escape") == 0) return 0xff1b;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || keysym(argv[1]) == 0) {
    std::fprintf(stderr, "usage: gnome-shell-key Escape|Tab|Return\n");
    return 2;
  }
  GError* error = nullptr;
  gBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (gBus == nullptr) return 1;
  GVariant* created = g_dbus_connection_call_sync(
      gBus, kService, "/org/gnome/Mutter/RemoteDesktop", kService, "CreateSession", nullptr,
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (created == nullptr) {
    std::fprintf(stderr, "no remote desktop session: %s\n", error->message);
    return 1;
  }
  const gchar* path = nullptr;
  g_variant_get(created, "(&o)", &path);
  gSession = path;
  g_variant_unref(created);
  const bool done = call("Start", nullptr) &&
                    call("NotifyKeyboardKeysym", g_variant_new("(ub)", keysym(argv[1]), TRUE)) &&
                    call("NotifyKeyboardKeysym", g_variant_new("(ub)", keysym(argv[1]), FALSE));
  call("Stop", nullptr);
  g_object_unref(gBus);
  return done ? 0 : 1;
}
