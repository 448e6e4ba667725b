// The small configuration files the setup app reads to word its texts and choose the framework:
// fcitx5's config (its trigger keys) and im-config's choice. Any bytes give labels or a choice,
// never a crash; every label is non-empty.

#include <string>
#include <string_view>

#include "framework_choice.h"
#include "fuzz_target.h"
#include "switch_shortcuts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& label : ruvelo::fcitx5SwitchShortcuts(text)) FUZZ_CHECK(!label.empty());
  ruvelo::setup::FrameworkEvidence evidence;
  evidence.userIMConfig = std::string(text);
  evidence.xModifiers = std::string(text);
  (void)ruvelo::setup::chooseFramework(evidence);
  return 0;
}
