#pragma once
// Which Qt platform plugin a program starts with. Qt aborts the process when its platform plugin
// cannot start (no display, or the X server refuses the connection), so the choice is made before
// the application object exists:
//
//   QT_QPA_PLATFORM set by the user  that list, left to Qt; no windows when none of its entries can
//                                    start (xcb without an answering X display, wayland without
//                                    WAYLAND_DISPLAY)
//   DISPLAY answers                  "xcb": X11, also in Wayland sessions through Xwayland, where a
//                                    window can place itself, stay on top and refuse focus
//   otherwise                        no windows (the caller runs without them)
//
// Thread: any (chooseQtPlatform is pure; canConnectToX opens and closes one X connection).

#include <functional>
#include <string>
#include <vector>

namespace ruvelo::display {

// The variables the choice reads; empty means unset.
struct DisplayEnvironment {
  std::string qtPlatform;      // QT_QPA_PLATFORM
  std::string display;         // DISPLAY
  std::string waylandDisplay;  // WAYLAND_DISPLAY

  static DisplayEnvironment fromProcess();
};

struct QtPlatformChoice {
  // A Qt GUI platform can start: windows may be made.
  bool windows = false;
  // The plugin to pass as `-platform`; empty leaves the choice to Qt (the user's variable).
  std::string platform;

  bool operator==(const QtPlatformChoice&) const = default;
};

// Whether an X server answers at `display`.
using XDisplayProbe = std::function<bool(const std::string& display)>;

QtPlatformChoice chooseQtPlatform(const DisplayEnvironment& environment,
                                  const XDisplayProbe& canConnect);

// Connects to the X server at `display` (with the session's authority file) and disconnects.
bool canConnectToX(const std::string& display);

// A program's arguments with `-platform NAME` added when the choice names a plugin. The strings
// live as long as this object; hand argc() and argv() to the Qt application.
class QtArguments {
 public:
  QtArguments(int argc, char** argv, const QtPlatformChoice& choice);
  QtArguments(const QtArguments&) = delete;
  QtArguments& operator=(const QtArguments&) = delete;

  int& argc() { return argc_; }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
  int argc_ = 0;
};

}  // namespace ruvelo::display
