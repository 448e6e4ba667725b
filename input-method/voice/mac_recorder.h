#pragma once
// MacRecorder: records the default microphone as 16 kHz mono 32-bit float samples and keeps the
// whole recording in memory until the next recording starts. One per process, owned by the voice
// session and reused for every recording. The capture itself is a CaptureBackend; the recorder's
// own rules (accumulation under the lock, the level of each buffer, the once-only full signal,
// keeping the capacity across recordings) are here.
//
// Threads: start, stop, isRecording, recording and the destructor on the main thread; snapshot on
// any thread. onLevel, onFull and onFailure are set on the main thread before start and are called
// on the capture thread (except the 0 level reported by stop, which comes on the caller's
// thread); they must not block.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "capture.h"

namespace ruvelo {

class MacRecorder {
 public:
  // 300 s at 16 kHz: reaching it sends onFull once; samples keep coming until the owner stops.
  static constexpr std::int64_t kMaxSamples = 4'800'000;

  // The backend must outlive the recorder.
  explicit MacRecorder(CaptureBackend& backend);
  ~MacRecorder();
  MacRecorder(const MacRecorder&) = delete;
  MacRecorder& operator=(const MacRecorder&) = delete;

  // Stops any running capture, empties the recording (keeping its capacity) and starts capturing.
  // Throws what the engine throws when it cannot start at once (CaptureStartError); the recorder
  // is then idle with an empty recording. Does not wait for the sound server: a capture that
  // fails later is told to onFailure, and the recorder stays "recording" until stopped.
  void start();
  // Stops capturing and reports level 0; does nothing when not recording. Never throws.
  void stop();
  // A copy of the recording so far.
  std::vector<float> snapshot() const;
  bool isRecording() const { return engine_ != nullptr; }
  // The number of the current (or last) recording: start counts them from 1.
  std::uint64_t recording() const { return recording_; }

  // The meter level of one converted chunk: 8 × its root-mean-square, at most 1 (32-bit float).
  static float levelOf(std::span<const float> chunk);

  std::function<void(float)> onLevel;
  std::function<void()> onFull;
  // Told, with the number of the recording it belongs to, when the capture failed after start.
  std::function<void(std::uint64_t recording, const CaptureFailure&)> onFailure;

 private:
  void append(const CapturedBuffer& buffer);  // capture thread

  CaptureBackend& backend_;
  std::unique_ptr<CaptureEngine> engine_;
  std::unique_ptr<SampleConverter> converter_;
  std::uint64_t recording_ = 0;  // main thread
  mutable std::mutex lock_;
  std::vector<float> samples_;  // guarded by lock_
  bool fullSent_ = false;       // guarded by lock_
  std::vector<float> chunk_;    // capture thread's scratch space
};

}  // namespace ruvelo
