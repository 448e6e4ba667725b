/*
 * Sends synthetic keyboard and pointer events to GNOME's Mutter over blocking D-Bus calls. start()
 * must succeed before key() or click(), because it fills in the bus connection and the session's
 * object path that call() addresses. Each later request goes through call(), and the destructor
 * stops the session over the same connection before dropping its reference.
 */
#include "remote_desktop_input.h"

#include <chrono>
#include <thread>

namespace ruvelo::e2e {
namespace {

constexpr const char* kService = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr unsigned kShift = 42;
constexpr int kLeftButton = 0x110;  // BTN_LEFT

}  // namespace

RemoteDesktopInput::~RemoteDesktopInput() {
  if (bus_ == nullptr) return;
  // The path is set once CreateSession has replied, so a session whose Start failed is still sent
  // Stop.
  if (!session_.empty()) call("Stop", nullptr);
  g_object_unref(bus_);
}

std::string RemoteDesktopInput::start() {
  GError* error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus_ == nullptr) {
    const std::string why = error->message;
    g_error_free(error);
    return "no session bus: " + why;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, kService, "/org/gnome/Mutter/RemoteDesktop", kService, "CreateSession", nullptr,
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    const std::string why = error->message;
    g_error_free(error);
    return "no RemoteDesktop session: " + why;
  }
  const gchar* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  // "&o" lends a pointer into the reply, so the path is copied before the reply is released.
  session_ = path;
  g_variant_unref(reply);
  if (!call("Start", nullptr)) return "the RemoteDesktop session did not start";
  key(kShift, true);
  key(kShift, false);
  // The first pointer event of the session is dropped too.
  call("NotifyPointerMotionRelative", g_variant_new("(dd)", 1.0, 1.0));
  return {};
}

void RemoteDesktopInput::key(unsigned evdevCode, bool pressed) {
  call("NotifyKeyboardKeycode", g_variant_new("(ub)", evdevCode, pressed));
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

void RemoteDesktopInput::click(int x, int y, int screenWidth, int screenHeight) {
  // Into the bottom-right corner, whatever the pointer's place, then to the point.
  call("NotifyPointerMotionRelative", g_variant_new("(dd)", 10.0 * screenWidth, 10.0 * screenHeight));
  // The pointer is now at (width - 1, height - 1), so the offsets are zero or negative: on
  // 1920x1080, (100, 50) needs a move of (-1819, -1029).
  call("NotifyPointerMotionRelative",
       g_variant_new("(dd)", static_cast<double>(x - (screenWidth - 1)),
                     static_cast<double>(y - (screenHeight - 1))));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  call("NotifyPointerButton", g_variant_new("(ib)", kLeftButton, TRUE));
  call("NotifyPointerButton", g_variant_new("(ib)", kLeftButton, FALSE));
}

// Takes over a floating parameters variant, so callers pass g_variant_new() results without
// releasing them. The error text is discarded; only success or failure is returned.
bool RemoteDesktopInput::call(const char* method, GVariant* parameters) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus_, kService, session_.c_str(), kSessionInterface, method,
                                  parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace ruvelo::e2e
