#pragma once
// Microphone capture through PulseAudio (also served by PipeWire's PulseAudio server). The server
// is asked for 32-bit float, 16 kHz, mono, so the recorder's converter is the identity. Each engine
// runs its own PulseAudio threaded main loop: that loop's thread is the capture thread. The client
// never spawns a server; when the connection or the stream cannot be made, start throws
// CaptureStartError("the microphone could not start: <the server's reason>").
//
// Threads: the backend and engines are used on the main thread; the tap runs on the engine's
// PulseAudio thread.

#include <optional>
#include <string>

#include "capture.h"

namespace ruvelo {

class PulseCaptureBackend final : public CaptureBackend {
 public:
  struct Options {
    // The server address ("unix:/path/native"); none means the user's default server.
    std::optional<std::string> server{};
    // The source to record; none means the server's default source.
    std::optional<std::string> source{};
    // Frames per delivered buffer that the server is asked for.
    unsigned framesPerBuffer = 4096;
  };

  PulseCaptureBackend() = default;
  explicit PulseCaptureBackend(Options options) : options_(std::move(options)) {}

  std::unique_ptr<CaptureEngine> createEngine() override;

 private:
  Options options_;
};

}  // namespace ruvelo
