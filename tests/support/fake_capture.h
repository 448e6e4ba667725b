#pragma once
// FakeCaptureBackend: a capture backend the test drives. deliver() hands a buffer to the running
// engine's tap on the calling thread, as a capture thread would.
//
// Threads: configuration and createEngine on the main (test) thread; deliver from any thread.

#include <condition_variable>
#include <functional>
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
  // When set, the next engine's start throws this (once).
  std::optional<CaptureStartError> failNextStart;
  // When true, createConverter gives no converter.
  bool withoutConverter = false;
  // Called by every engine's start that succeeds, on the starting thread (where a real engine
  // makes its thread).
  std::function<void()> onStart;

  std::unique_ptr<CaptureEngine> createEngine() override;
  std::unique_ptr<SampleConverter> createConverter(const AudioFormat& from) override;

  // Sends one buffer of interleaved samples to the running engine; false when none runs (or it
  // has failed).
  bool deliver(std::span<const float> interleaved);
  // Tells the running engine's owner that the capture failed, as a sound server that does not
  // answer or goes away would; no buffer is delivered after it. False when none runs.
  bool fail(const CaptureFailure& failure);
  // An engine has been started and not stopped (a failed one counts until its owner stops it).
  bool running() const;
  int starts() const;
  int stops() const;

 private:
  struct Shared {
    mutable std::mutex mutex;
    CaptureTap tap;        // set while an engine runs and has not failed
    CaptureFailed failed;  // set while an engine runs and has not failed
    bool live = false;     // an engine was started and not yet stopped, failed or not
    int starts = 0;
    int stops = 0;
  };
  class Engine;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace ruvelo::testing
