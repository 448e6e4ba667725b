#include "pulse_capture.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <cstdint>
#include <span>
#include <utility>

namespace ruvelo {

namespace {

constexpr const char* kApplicationName = "Ruvelo";

CaptureStartError startError(int error) {
  return CaptureStartError(pulseDetail(error), pulseProblem(error, false));
}

class PulseEngine final : public CaptureEngine {
 public:
  explicit PulseEngine(PulseCaptureBackend::Options options) : options_(std::move(options)) {}
  ~PulseEngine() override { stop(); }

  AudioFormat inputFormat() const override { return kRecordingFormat; }

  // Sets the connection going and returns: the loop's thread carries it on, so a server that is
  // slow, stopped or gone never holds up the caller.
  void start(CaptureTap tap, CaptureFailed failed) override {
    stop();
    tap_ = std::move(tap);
    failed_ = std::move(failed);
    recording_ = false;
    reported_ = false;
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) throw startError(PA_ERR_INTERNAL);
    const int error = connect();
    if (error != PA_OK) {
      stop();
      throw startError(error);
    }
  }

  void stop() override {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    reported_ = true;  // nothing more is told once the owner stops
    if (deadline_) {
      pa_threaded_mainloop_get_api(loop_)->time_free(deadline_);
      deadline_ = nullptr;
    }
    if (stream_) {
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    // Joins the loop's thread: no callback runs after this.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    tap_ = nullptr;
    failed_ = nullptr;
  }

 private:
  // Loop not yet running. PA_OK once the connection is under way.
  int connect() {
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), kApplicationName);
    if (!context_) return PA_ERR_INTERNAL;
    const char* server = options_.server ? options_.server->c_str() : nullptr;
    // The socket connection itself does not wait: the server's answer comes on the loop.
    if (pa_context_connect(context_, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
      return errorOr(pa_context_errno(context_));
    }
    pa_context_set_state_callback(context_, &PulseEngine::contextChanged, this);
    const auto timeout =
        std::chrono::duration_cast<std::chrono::microseconds>(options_.answerTimeout);
    deadline_ =
        pa_context_rttime_new(context_, pa_rtclock_now() + static_cast<pa_usec_t>(timeout.count()),
                              &PulseEngine::deadlinePassed, this);
    if (pa_threaded_mainloop_start(loop_) < 0) return PA_ERR_INTERNAL;
    return PA_OK;
  }

  // The callbacks below run on the loop's thread with the loop locked.

  static void contextChanged(pa_context* context, void* self) {
    auto* engine = static_cast<PulseEngine*>(self);
    pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
      engine->openStream();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
      engine->fail(errorOr(pa_context_errno(context)));
    }
  }

  // Creates and connects the record stream; it runs once streamChanged sees it ready.
  void openStream() {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 16000, 1};
    stream_ = pa_stream_new(context_, "Voice typing", &spec, nullptr);
    if (!stream_) return fail(errorOr(pa_context_errno(context_)));
    pa_stream_set_state_callback(stream_, &PulseEngine::streamChanged, this);
    pa_stream_set_read_callback(stream_, &PulseEngine::readable, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = options_.framesPerBuffer * static_cast<std::uint32_t>(sizeof(float));
    const char* source = options_.source ? options_.source->c_str() : nullptr;
    if (pa_stream_connect_record(stream_, source, &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
      fail(errorOr(pa_context_errno(context_)));
    }
  }

  static void streamChanged(pa_stream* stream, void* self) {
    auto* engine = static_cast<PulseEngine*>(self);
    pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
      if (engine->reported_) return;
      engine->recording_ = true;
      engine->cancelDeadline();
    } else if (!PA_STREAM_IS_GOOD(state)) {
      engine->fail(errorOr(pa_context_errno(engine->context_)));
    }
  }

  static void deadlinePassed(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                             void* self) {
    auto* engine = static_cast<PulseEngine*>(self);
    api->time_free(event);
    engine->deadline_ = nullptr;
    if (!engine->recording_) engine->fail(PA_ERR_TIMEOUT);
  }

  void cancelDeadline() {
    if (!deadline_) return;
    pa_threaded_mainloop_get_api(loop_)->time_free(deadline_);
    deadline_ = nullptr;
  }

  // Tells the owner once; nothing is delivered after it.
  void fail(int error) {
    if (reported_) return;
    reported_ = true;
    cancelDeadline();
    if (failed_) {
      failed_(CaptureFailure{recording_, pulseProblem(error, recording_), pulseDetail(error)});
    }
  }

  static int errorOr(int error) { return error != PA_OK ? error : PA_ERR_UNKNOWN; }

  // Hands every readable fragment to the tap.
  static void readable(pa_stream* stream, std::size_t, void* self) {
    auto* engine = static_cast<PulseEngine*>(self);
    while (pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
      // A hole (data == null) is audio the server lost: nothing to deliver.
      if (data && engine->tap_ && !engine->reported_) {
        std::span<const float> samples(static_cast<const float*>(data), bytes / sizeof(float));
        engine->tap_(CapturedBuffer{kRecordingFormat, samples});
      }
      pa_stream_drop(stream);
    }
  }

  PulseCaptureBackend::Options options_;
  // Set on the calling thread before the loop runs and cleared after it has stopped.
  CaptureTap tap_;
  CaptureFailed failed_;
  pa_threaded_mainloop* loop_ = nullptr;
  // Under the loop's lock once it runs.
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* deadline_ = nullptr;
  bool recording_ = false;  // the stream became ready
  bool reported_ = false;   // a failure was told, or the owner stopped the engine
};

}  // namespace

CaptureProblem pulseProblem(int error, bool whileRecording) {
  switch (error) {
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_INVALIDSERVER:
      return CaptureProblem::noSoundServer;
    case PA_ERR_TIMEOUT:
      return CaptureProblem::serverNotAnswering;
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_KILLED:
      return whileRecording ? CaptureProblem::serverLost : CaptureProblem::noSoundServer;
    case PA_ERR_NOENTITY:
      return CaptureProblem::noInputDevice;
    case PA_ERR_BUSY:
      return CaptureProblem::deviceBusy;
    default:
      return CaptureProblem::other;
  }
}

std::string pulseDetail(int error) {
  return std::string("The sound server reported: ") + pa_strerror(error) + ".";
}

std::unique_ptr<CaptureEngine> PulseCaptureBackend::createEngine() {
  return std::make_unique<PulseEngine>(options_);
}

}  // namespace ruvelo
