#pragma once
// Microphone permission seam. Linux has no per-application microphone permission, so the desktop
// implementation always answers authorized (platform/desktop-linux); the tests drive every answer.
//
// Threads: status and request on the main thread; the request's completion may come on any thread.

#include <functional>

namespace ruvelo {

// The values are those of the macOS authorization status.
enum class MicrophoneAuthorization {
  notDetermined = 0,
  restricted = 1,
  denied = 2,
  authorized = 3
};

class MicrophonePermission {
 public:
  virtual ~MicrophonePermission() = default;
  virtual MicrophoneAuthorization status() = 0;
  // Asks the user; `completion(granted)` is called once, on any thread.
  virtual void request(std::function<void(bool granted)> completion) = 0;
};

}  // namespace ruvelo
