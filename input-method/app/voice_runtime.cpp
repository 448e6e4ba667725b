#include "voice_runtime.h"

#include <gio/gio.h>

#include <string>

namespace ruvelo::app {

// Voice typing is not wired yet: without a VoiceControl the controllers have no voice keys and the
// menu has no voice item.
VoiceRuntime::VoiceRuntime(const DirectoryBundle* /*bundle*/) {}

VoiceRuntime::~VoiceRuntime() = default;

void openUrlWithDesktop(std::string_view url) {
  const std::string address(url);
  GError* error = nullptr;
  g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error);
  if (error != nullptr) g_error_free(error);
}

}  // namespace ruvelo::app
