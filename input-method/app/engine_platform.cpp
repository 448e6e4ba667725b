#include "engine_platform.h"

namespace ruvelo::app {

EnginePlatform::EnginePlatform(const DirectoryBundle* bundle, const InputMethodSettings& settings)
    : services_(bundle, settings, besideThisProgram("RuveloVoice"), "RuveloInput"),
      sessions_(std::make_unique<ibus::EngineSessions>(services_.host().input())) {
  services_.setFrontEnd(EngineFrontEnd{
      .auxiliaryText =
          [this](const std::optional<std::string>& text) { sessions_->setAuxiliaryText(text); },
      .phaseChanged = [this] { sessions_->refreshMenus(); },
  });
}

EnginePlatform::~EnginePlatform() {
  // One at a time, so that the host's last phase change finds no sessions.
  services_.setFrontEnd({});
  sessions_.reset();
}

}  // namespace ruvelo::app
