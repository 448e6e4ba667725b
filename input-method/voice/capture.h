#pragma once
// Audio capture seam under MacRecorder. A CaptureBackend makes one CaptureEngine per recording; the
// engine captures on its own thread and hands each buffer to a tap. A SampleConverter turns the
// engine's format into the recording format (16 kHz mono 32-bit float).
//
// Implementations: PulseAudio (platform/capture-pulse), an audio file played as if captured
// (platform/capture-file), and a fake driven by the tests (tests/support).
//
// Threads: createEngine, createConverter, and the engine's inputFormat, start and stop run on the
// main thread, and none of them waits on a sound server. The tap, the failure report and convert
// run on the engine's capture thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ruvelo {

struct AudioFormat {
  double sampleRate = 16000.0;
  int channels = 1;
  bool operator==(const AudioFormat&) const = default;
};

// The one format the recogniser takes: 32-bit float, one channel, 16,000 samples per second.
inline constexpr AudioFormat kRecordingFormat{16000.0, 1};

// One captured buffer: interleaved 32-bit float frames in `format`.
struct CapturedBuffer {
  AudioFormat format;
  std::span<const float> interleaved;
  std::int64_t frames() const {
    return format.channels > 0 ? static_cast<std::int64_t>(interleaved.size()) / format.channels
                               : 0;
  }
};

using CaptureTap = std::function<void(const CapturedBuffer&)>;

// Why a capture failed, as far as the capture layer can tell; the session words each for the user.
enum class CaptureProblem {
  noSoundServer,       // nothing serves sound (no PulseAudio or PipeWire running)
  serverNotAnswering,  // a server is there but did not answer in time
  serverLost,          // the server went away while recording
  noInputDevice,       // no microphone to record from
  deviceBusy,          // the microphone is in use elsewhere
  other,               // the detail says what
};

// The capture could not be started. what() is the capture layer's own reason, a sentence.
class CaptureStartError : public std::runtime_error {
 public:
  explicit CaptureStartError(const std::string& detail,
                             CaptureProblem problem = CaptureProblem::other)
      : std::runtime_error(detail), problem_(problem) {}
  CaptureProblem problem() const { return problem_; }

 private:
  CaptureProblem problem_;
};

// A capture that failed after start returned: the sound server did not answer in time, went away,
// or the device was lost.
struct CaptureFailure {
  // False when the capture never ran (it could not start); true when it stopped while recording.
  bool whileRecording = false;
  CaptureProblem problem = CaptureProblem::other;
  // The capture layer's own reason, a sentence.
  std::string detail;
};
using CaptureFailed = std::function<void(const CaptureFailure&)>;

// One capture run.
class CaptureEngine {
 public:
  virtual ~CaptureEngine() = default;  // stops the capture if it is running

  // The format of the buffers the tap will receive.
  virtual AudioFormat inputFormat() const = 0;
  // Starts capturing; `tap` receives each buffer on the capture thread. Returns without waiting
  // for a sound server: what fails at once throws CaptureStartError, what fails later (the
  // server does not answer, goes away...) is told once to `failed` on the capture thread, and no
  // buffer follows it.
  virtual void start(CaptureTap tap, CaptureFailed failed) = 0;
  // Stops capturing. After it returns neither the tap nor `failed` is called again. Safe when not
  // started.
  virtual void stop() = 0;
};

// Converts captured buffers to the recording format, keeping its own state across buffers.
class SampleConverter {
 public:
  virtual ~SampleConverter() = default;
  // Replaces `out` with the converted samples of `in`; false when the buffer cannot be converted
  // (the buffer is then dropped).
  virtual bool convert(const CapturedBuffer& in, std::vector<float>& out) = 0;
};

// A converter for sources that already deliver the recording's rate: copies mono buffers and
// averages the channels of multi-channel ones. Null for any other rate.
std::unique_ptr<SampleConverter> makeSameRateConverter(const AudioFormat& from);

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;
  // A new, not yet started engine for the default input.
  virtual std::unique_ptr<CaptureEngine> createEngine() = 0;
  // A converter from `from` to kRecordingFormat, or null when there is none for that format.
  virtual std::unique_ptr<SampleConverter> createConverter(const AudioFormat& from) {
    return makeSameRateConverter(from);
  }
};

}  // namespace ruvelo
