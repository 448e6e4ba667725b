#pragma once
// FakeCaptureBackend: a capture backend the test drives. deliver() hands a buffer to the running
// engine's tap on the calling thread, as a capture thread would.
//
// Threads: configuration and createEngine on the main (test) thread; deliver from any thread.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "capture.h"

namespace ruvelo::testing {

class FakeCaptureBackend final : public CaptureBackend {
 public:
  // The format the engines report (and deliver() labels buffers with).
  AudioFormat format = kRecordingFormat;
  // When set, the next engine's start throws CaptureStartError with this message (once).
  std::optional<std::string> failNextStart;
  // When true, createConverter gives no converter.
  bool withoutConverter = false;

  std::unique_ptr<CaptureEngine> createEngine() override;
  std::unique_ptr<SampleConverter> createConverter(const AudioFormat& from) override;

  // Sends one buffer of interleaved samples to the running engine; false when none runs.
  bool deliver(std::span<const float> interleaved);
  bool running() const;
  int starts() const;
  int stops() const;

 private:
  struct Shared {
    mutable std::mutex mutex;
    CaptureTap tap;  // set while an engine runs
    int starts = 0;
    int stops = 0;
  };
  class Engine;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace ruvelo::testing
