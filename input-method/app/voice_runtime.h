#pragma once
// Voice typing in the input method process: the shared voice session on Qt's dispatch, capture,
// panel and the desktop's URL opener, installed as the input controllers' VoiceControl for the
// lifetime of this object; and the desktop's URL opener for the rest of the program.
//
// Thread: main thread only.

#include <string_view>

#include "bundle.h"

namespace ruvelo::app {

class VoiceRuntime {
 public:
  // `bundle` (may be null) supplies the recogniser's resources.
  explicit VoiceRuntime(const DirectoryBundle* bundle);
  ~VoiceRuntime();
  VoiceRuntime(const VoiceRuntime&) = delete;
  VoiceRuntime& operator=(const VoiceRuntime&) = delete;
};

// Opens an address with the desktop's default handler; never through a shell.
void openUrlWithDesktop(std::string_view url);

}  // namespace ruvelo::app
