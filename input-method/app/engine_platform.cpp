#include "engine_platform.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "linux_texts.h"

namespace ruvelo::app {
namespace {

std::filesystem::path companionProgram() {
  const char* program = std::getenv("RUVELO_TEST_COMPANION_PROGRAM");
  if (program != nullptr && *program != '\0') return program;
  return besideThisProgram("RuveloVoice");
}

}  // namespace

EnginePlatform::EnginePlatform(const DirectoryBundle* bundle, const InputMethodSettings& settings)
    : setup_(SetupSearch::fromEnvironment(bundle ? std::optional(bundle->root()) : std::nullopt),
             settings.productPage, [this](std::string_view url) { urls_.open(url); }),
      companions_(companionProgram()) {
  host_ = std::make_unique<EngineHost>(EngineHostServices{
      .dispatch = dispatch_,
      .companions = companions_,
      .texts = linuxUserTexts(),
      .auxiliaryText =
          [this](const std::optional<std::string>& text) {
            if (sessions_) sessions_->setAuxiliaryText(text);
          },
      .phaseChanged =
          [this] {
            if (sessions_) sessions_->refreshMenus();
          },
      .openSetup = [this] { setup_.open(); },
      .log =
          [](const std::string& line) { std::fprintf(stderr, "RuveloInput: %s.\n", line.c_str()); },
  });
  sessions_ = std::make_unique<ibus::EngineSessions>(host_->input());
  host_->voice().prepareAfter(kCompanionPreparationDelay);
}

EnginePlatform::~EnginePlatform() {
  // One at a time, so that the host's last phase change finds no sessions.
  sessions_.reset();
  host_.reset();
}

}  // namespace ruvelo::app
