#pragma once
// One setup window per user session. The first setup program with a window owns the name
// com.ruvelo.mac.Setup on the user's D-Bus session bus; a later start (the application grid, the
// input method's "About Ruvelo…") finds the name taken, asks its owner to show its window (method
// Activate, with the later start's startup-notification id) and ends. The owner answers only
// callers of its own user: the session bus admits no one else, and the owner checks again with the
// bus. Without a session bus every start opens its own window.
// Thread-safety: main thread only; calls come in through the GLib main loop the Qt loop runs on.

#include <functional>
#include <memory>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace ruvelo::setup {

inline constexpr const char* kSetupBusName = "com.ruvelo.mac.Setup";

class SessionInstance {
 public:
  enum class Role {
    first,  // this program owns the name: it shows the window and answers Activate
    other,  // another program of this user owns it
    alone,  // no session bus: nothing to share with
  };

  // On the session bus of this process (DBUS_SESSION_BUS_ADDRESS).
  SessionInstance();
  // On the bus at address; for tests, which need connections of their own.
  explicit SessionInstance(const std::string& address);
  ~SessionInstance();
  SessionInstance(const SessionInstance&) = delete;
  SessionInstance& operator=(const SessionInstance&) = delete;

  // Asks the bus for the name. As first, `activate` is called for every Activate from a caller of
  // this user, with the startup-notification id it passed (empty when it passed none, or one
  // longer than any launcher makes).
  Role claim(std::function<void(const std::string& startupID)> activate);

  // As other: asks the owner to show its window; false when it did not answer in time.
  bool activateFirst(const std::string& startupID);

  // What is registered on the bus while this program owns the name.
  struct Exported;

 private:
  GDBusConnection* connection_ = nullptr;
  std::unique_ptr<Exported> exported_;
};

}  // namespace ruvelo::setup
