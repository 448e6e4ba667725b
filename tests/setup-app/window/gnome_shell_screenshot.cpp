// Takes a screenshot of the whole GNOME Shell screen into a PNG file, for the tests under GNOME
// Shell and for looking at them. GNOME Shell answers screenshot requests only from its own tools:
// this program takes the bus name of GNOME's screenshot tool on the session bus (which only this
// user's programs can reach) before it asks.
// Usage: gnome-shell-screenshot FILE.png
#include <gio/gio.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gnome-shell-screenshot FILE.png\n");
    return 2;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.gnome.Screenshot", 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (owned == nullptr) {
    std::fprintf(stderr, "cannot take the bus name: %s\n", error->message);
    return 1;
  }
  g_variant_unref(owned);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
      "Screenshot", g_variant_new("(bbs)", FALSE, FALSE, argv[1]), G_VARIANT_TYPE("(bs)"),
      G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
  if (reply == nullptr) {
    std::fprintf(stderr, "GNOME Shell took no screenshot: %s\n", error->message);
    return 1;
  }
  gboolean done = FALSE;
  g_variant_get(reply, "(b&s)", &done, nullptr);
  g_variant_unref(reply);
  g_object_unref(bus);
  return done ? 0 : 1;
}
