#pragma once
// Voice typing in the input method process. VoiceRuntime creates the process-wide voice session
// (VoiceTyping::makeShared) on Qt's dispatch, PulseAudio capture, the Qt Quick panel, the desktop's
// URL opener and MyanmarAsr over the bundle's resources; installs it as the input controllers'
// VoiceControl; and asks the IBus engines to rebuild their menus whenever the phase changes. Its
// destructor cancels a recording and uninstalls the session; the session and its services live on
// until the process ends, as the session requires.
//
// Two environment variables exist for the end-to-end tests only:
//   RUVELO_TEST_CAPTURE_FILE  an audio file played as if the microphone captured it (instead of
//                             PulseAudio), at RUVELO_TEST_CAPTURE_SPEED times real time (default 1)
//   RUVELO_TEST_RESOURCES     a folder holding the model, vocabulary and syllable pairs, used
//                             instead of the bundle's Resources
//
// Thread: main thread only, after the QGuiApplication exists.

#include <string_view>

#include "bundle.h"
#include "voice_state.h"

namespace ruvelo::app {

class VoiceRuntime {
 public:
  // `bundle` (may be null) supplies the recogniser's resources.
  explicit VoiceRuntime(const DirectoryBundle* bundle);
  ~VoiceRuntime();
  VoiceRuntime(const VoiceRuntime&) = delete;
  VoiceRuntime& operator=(const VoiceRuntime&) = delete;

 private:
  VoiceState::ObserverId phaseObserver_ = 0;
};

// Opens an address with the desktop's opener; never through a shell.
void openUrlWithDesktop(std::string_view url);

}  // namespace ruvelo::app
