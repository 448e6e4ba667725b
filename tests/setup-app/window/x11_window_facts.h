#pragma once
// What the X server and the window manager hold for a Qt window, read from the X server itself
// (not from Qt's idea of it): the window's place on the root window and size, its WM_NORMAL_HINTS
// minimum and maximum, and its pixels as the server has them. Clicks go through the server too
// (xdotool), so they reach whatever the window manager put at that place.
// Threads: GUI thread, with Qt on its xcb platform.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWindow>
#include <optional>
#include <string>

namespace ruvelo::setup::testing {

struct X11WindowFacts {
  QRect geometry;                  // on the root window
  std::optional<QSize> minimum;    // WM_NORMAL_HINTS, when set
  std::optional<QSize> maximum;
  std::string wmClass;             // WM_CLASS, instance and class joined by a comma
};

// Nullopt when Qt is not on X11 or the window has no X window.
std::optional<X11WindowFacts> x11Facts(const QWindow& window);

// The window's pixels as the X server holds them.
QImage x11Pixels(const QWindow& window);

// Moves the pointer to the root position and clicks the first button there (xdotool); false when
// xdotool failed.
bool x11ClickAt(const QPoint& rootPosition);

// Presses a key by its X name ("Tab", "Return") with xdotool.
bool x11Key(const char* name);

}  // namespace ruvelo::setup::testing
