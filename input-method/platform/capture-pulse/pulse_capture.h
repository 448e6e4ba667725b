#pragma once
// Microphone capture through PulseAudio (also served by PipeWire's PulseAudio server). The server
// is asked for 32-bit float, 16 kHz, mono, so the recorder's converter is the identity. Each engine
// runs its own PulseAudio threaded main loop: that loop's thread is the capture thread. The client
// never spawns a server and never waits for one: start only sets the connection going. A server
// that refuses at once makes start throw CaptureStartError; one that fails later, does not answer
// within answerTimeout, or goes away while recording is told to the engine's `failed` callback.
// Either way the failure names its kind (pulseProblem) and the server's words (pulseDetail).
//
// Threads: the backend and engines are used on the main thread; the tap and `failed` run on the
// engine's PulseAudio thread.

#include <chrono>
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
    // How long the server has to accept the connection and open the stream.
    std::chrono::milliseconds answerTimeout{2000};
  };

  PulseCaptureBackend() = default;
  explicit PulseCaptureBackend(Options options) : options_(std::move(options)) {}

  std::unique_ptr<CaptureEngine> createEngine() override;

 private:
  Options options_;
};

// The kind of failure a PulseAudio error code (PA_ERR_...) stands for; `whileRecording` tells a
// server that went away from one that was never there.
CaptureProblem pulseProblem(int error, bool whileRecording);
// The server's own words for it, as a sentence ("The sound server reported: Access denied.").
std::string pulseDetail(int error);

}  // namespace ruvelo
