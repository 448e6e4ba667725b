#include "pulse_capture.h"

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <span>
#include <utility>

namespace ruvelo {

namespace {

constexpr const char* kApplicationName = "Ruvelo";

CaptureStartError startError(int error) {
  return CaptureStartError(std::string("the microphone could not start: ") + pa_strerror(error));
}

class PulseEngine final : public CaptureEngine {
 public:
  explicit PulseEngine(PulseCaptureBackend::Options options) : options_(std::move(options)) {}
  ~PulseEngine() override { stop(); }

  AudioFormat inputFormat() const override { return kRecordingFormat; }

  void start(CaptureTap tap) override {
    stop();
    tap_ = std::move(tap);
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) throw startError(PA_ERR_INTERNAL);
    try {
      connect();
    } catch (...) {
      stop();
      throw;
    }
  }

  void stop() override {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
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
    // Joins the loop's thread: no read callback runs after this.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    tap_ = nullptr;
  }

 private:
  void connect() {
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), kApplicationName);
    if (!context_) throw startError(PA_ERR_INTERNAL);
    pa_context_set_state_callback(context_, &PulseEngine::signalLoop, loop_);
    const char* server = options_.server ? options_.server->c_str() : nullptr;
    if (pa_context_connect(context_, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      throw startError(pa_context_errno(context_));
    }
    if (pa_threaded_mainloop_start(loop_) < 0) throw startError(PA_ERR_INTERNAL);

    pa_threaded_mainloop_lock(loop_);
    int error = waitForContext();
    if (error == PA_OK) error = openStream();
    pa_threaded_mainloop_unlock(loop_);
    if (error != PA_OK) throw startError(error);
  }

  // Loop locked. PA_OK once connected, the reason otherwise.
  int waitForContext() {
    for (;;) {
      pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) return PA_OK;
      if (!PA_CONTEXT_IS_GOOD(state)) return errorOr(pa_context_errno(context_));
      pa_threaded_mainloop_wait(loop_);
    }
  }

  // Loop locked. Creates and connects the record stream; PA_OK once it runs.
  int openStream() {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 16000, 1};
    stream_ = pa_stream_new(context_, "Voice typing", &spec, nullptr);
    if (!stream_) return errorOr(pa_context_errno(context_));
    pa_stream_set_state_callback(stream_, &PulseEngine::signalLoop, loop_);
    pa_stream_set_read_callback(stream_, &PulseEngine::readable, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = options_.framesPerBuffer * static_cast<std::uint32_t>(sizeof(float));
    const char* source = options_.source ? options_.source->c_str() : nullptr;
    if (pa_stream_connect_record(stream_, source, &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
      return errorOr(pa_context_errno(context_));
    }
    for (;;) {
      pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) return PA_OK;
      if (!PA_STREAM_IS_GOOD(state)) return errorOr(pa_context_errno(context_));
      pa_threaded_mainloop_wait(loop_);
    }
  }

  static int errorOr(int error) { return error != PA_OK ? error : PA_ERR_UNKNOWN; }

  static void signalLoop(pa_context*, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
  }
  static void signalLoop(pa_stream*, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
  }

  // On the loop's thread: hands every readable fragment to the tap.
  static void readable(pa_stream* stream, std::size_t, void* self) {
    auto* engine = static_cast<PulseEngine*>(self);
    while (pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
      // A hole (data == null) is audio the server lost: nothing to deliver.
      if (data && engine->tap_) {
        std::span<const float> samples(static_cast<const float*>(data), bytes / sizeof(float));
        engine->tap_(CapturedBuffer{kRecordingFormat, samples});
      }
      pa_stream_drop(stream);
    }
  }

  PulseCaptureBackend::Options options_;
  CaptureTap tap_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
};

}  // namespace

std::unique_ptr<CaptureEngine> PulseCaptureBackend::createEngine() {
  return std::make_unique<PulseEngine>(options_);
}

}  // namespace ruvelo
