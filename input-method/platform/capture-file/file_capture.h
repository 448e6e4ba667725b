#pragma once
// An audio file played as if the microphone captured it: each engine reads the file (any format
// the audio-file reader takes, converted to 16 kHz mono float) on its own thread and hands it to
// the tap in buffers, paced at real time or a chosen multiple of it. Used by `ruvelo-cli dictate`
// and by tests.
//
// Threads: the backend and engines are used on the main thread; the tap and onEnd run on the
// engine's playing thread.

#include <filesystem>
#include <functional>

#include "capture.h"

namespace ruvelo {

class FileCaptureBackend final : public CaptureBackend {
 public:
  struct Options {
    std::filesystem::path file{};
    // 1 plays at real time, 8 eight times faster. Must be above zero.
    double speed = 1.0;
    unsigned framesPerBuffer = 4096;
    // Called once on the playing thread after the last buffer, unless the engine was stopped first.
    std::function<void()> onEnd{};
  };

  // Throws std::invalid_argument for a speed that is not above zero.
  explicit FileCaptureBackend(Options options);

  // start throws CaptureStartError when the file cannot be opened or read.
  std::unique_ptr<CaptureEngine> createEngine() override;

 private:
  Options options_;
};

}  // namespace ruvelo
