#pragma once
// Opening a URL with the desktop's handler. The result is not reported: callers ignore it.
// Links of the form "x-apple.systempreferences:..." name macOS settings panes; each implementation
// maps the ones it knows to its own settings, or opens nothing.
//
// Threads: main thread.

#include <string_view>

namespace ruvelo {

// The microphone privacy pane of the system settings.
inline constexpr std::string_view kMicrophonePrivacyUrl =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual void open(std::string_view url) = 0;
};

}  // namespace ruvelo
