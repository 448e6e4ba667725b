/*
 * Gathers raw signs of the running framework into one struct and leaves the judging to others. The
 * bus is asked for two name owners, then three environment variables and two files are copied in
 * as text. A source that is missing or fails turns into an empty string, so evidence() has no
 * error to report.
 */
#include "session_framework_probe.h"

#include <gio/gio.h>

#include <cstdlib>
#include <fstream>

namespace ruvelo::setup {
namespace {

// At most 64 KiB of a small configuration file; empty when it cannot be read.
std::string smallFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  // The buffer starts at full size and is cut to what was read: a 300-byte file gives 300
  // characters, a 100 KiB one its first 65,536.
  std::string text(64 * 1024, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

IMConfigFiles IMConfigFiles::forCurrentUser(const std::filesystem::path& home) {
  return {home / ".xinputrc", "/etc/X11/xinit/xinputrc"};
}

std::string sessionBusOwner(const char* name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return {};
  std::string owner;
  // A name without owner is an error reply: no owner.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000,
      nullptr, nullptr);
  if (reply != nullptr) {
    // "&s" borrows the text from the reply, so it is copied into owner before the reply is
    // released.
    const gchar* unique = nullptr;
    g_variant_get(reply, "(&s)", &unique);
    owner = unique;
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owner;
}

FrameworkEvidence SessionFrameworkProbe::evidence() const {
  FrameworkEvidence evidence;
  const std::string fcitx5 = sessionBusOwner("org.fcitx.Fcitx5");
  const std::string ibus = sessionBusOwner("org.freedesktop.IBus");
  evidence.fcitx5Running = !fcitx5.empty();
  // With both names owned by :1.20 only fcitx5 counts as running; with IBus's name at :1.31 both
  // do.
  evidence.ibusRunning = !ibus.empty() && ibus != fcitx5;
  evidence.gtkIMModule = environmentValue("GTK_IM_MODULE");
  evidence.qtIMModule = environmentValue("QT_IM_MODULE");
  evidence.xModifiers = environmentValue("XMODIFIERS");
  evidence.userIMConfig = smallFile(files_.user);
  evidence.systemIMConfig = smallFile(files_.system);
  return evidence;
}

}  // namespace ruvelo::setup
