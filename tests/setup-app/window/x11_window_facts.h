#pragma once
// What the X server and the window manager hold for a Qt window, read from the X server itself
// (not from Qt's idea of it): the window's place on the root window and size, its WM_NORMAL_HINTS
// minimum and maximum; what the screen shows at a place; and clicks and keys through the X server
// (XTEST, with xdotool). On a plain X server the screen is the root window's pixels; under a
// Wayland compositor, whose screen Xwayland does not hold, the program named by
// RUVELO_SCREEN_GRABBER (it takes FILE.png) takes the compositor's screenshot. XTEST input under
// Xwayland reaches the X window at its X geometry without the compositor: checking that the
// compositor shows the window's pixels at that geometry is what ties a click to what is drawn.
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

// What the screen shows in area (root coordinates); null when it cannot be read.
QImage screenPixels(const QRect& area);

// Moves the pointer to the root position and clicks the first button there; false when that
// failed.
bool clickAt(const QPoint& rootPosition);

// Presses a key by its X name ("Tab", "Return").
bool pressKey(const char* name);

}  // namespace ruvelo::setup::testing
