#pragma once
// The evidence of which input-method framework this session runs, read on Linux: the owners of
// org.fcitx.Fcitx5 and org.freedesktop.IBus on the session bus (asked without starting either:
// both are D-Bus activatable, and fcitx5's IBus frontend owns IBus's name too, so IBus counts as
// running only when another connection than fcitx5's owns it), the environment variables and
// im-config's files.
// Thread-safety: main thread only.

#include <filesystem>

#include "framework_choice.h"

namespace ruvelo::setup {

struct IMConfigFiles {
  std::filesystem::path user;    // ~/.xinputrc
  std::filesystem::path system;  // /etc/X11/xinit/xinputrc
  static IMConfigFiles forCurrentUser(const std::filesystem::path& home);
};

class SessionFrameworkProbe final : public FrameworkProbe {
 public:
  explicit SessionFrameworkProbe(IMConfigFiles files) : files_(std::move(files)) {}
  FrameworkEvidence evidence() const override;

 private:
  IMConfigFiles files_;
};

// The unique connection name that owns name on the session bus; empty when none does or there is
// no session bus. Never starts an activatable service.
std::string sessionBusOwner(const char* name);

}  // namespace ruvelo::setup
