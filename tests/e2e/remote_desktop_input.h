#pragma once
// Keys and pointer for a GNOME Shell session, through Mutter's RemoteDesktop D-Bus API: one session
// held open for the object's life (Mutter ends a session with its caller's connection). Mutter
// drops the first key and the first pointer motion of a new session, so start() presses Shift and
// nudges the pointer once. The pointer moves relatively
// from the screen's bottom-right corner (the top-left one is the hot corner, whose pressure barrier
// stops the pointer).

#include <gio/gio.h>

#include <string>

namespace ruvelo::e2e {

class RemoteDesktopInput {
 public:
  RemoteDesktopInput() = default;
  ~RemoteDesktopInput();
  RemoteDesktopInput(const RemoteDesktopInput&) = delete;
  RemoteDesktopInput& operator=(const RemoteDesktopInput&) = delete;

  // Opens and starts the session on the session bus; returns why it could not, or "".
  std::string start();

  // Presses and releases an evdev key code (held modifiers are separate presses around it).
  void key(unsigned evdevCode, bool pressed);
  // Clicks the left button at (x, y) on a screen of the given size.
  void click(int x, int y, int screenWidth, int screenHeight);

 private:
  bool call(const char* method, GVariant* parameters);

  GDBusConnection* bus_ = nullptr;
  std::string session_;
};

}  // namespace ruvelo::e2e
