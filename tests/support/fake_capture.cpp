#include "fake_capture.h"

#include <utility>

namespace ruvelo::testing {

class FakeCaptureBackend::Engine final : public CaptureEngine {
 public:
  Engine(std::shared_ptr<Shared> shared, AudioFormat format, std::optional<std::string> failure)
      : shared_(std::move(shared)), format_(format), failure_(std::move(failure)) {}
  ~Engine() override { stop(); }

  AudioFormat inputFormat() const override { return format_; }

  void start(CaptureTap tap) override {
    if (failure_) throw CaptureStartError(*failure_);
    std::lock_guard lock(shared_->mutex);
    shared_->tap = std::move(tap);
    ++shared_->starts;
    started_ = true;
  }

  void stop() override {
    if (!started_) return;
    started_ = false;
    std::lock_guard lock(shared_->mutex);  // waits for a deliver in progress
    shared_->tap = nullptr;
    ++shared_->stops;
  }

 private:
  std::shared_ptr<Shared> shared_;
  AudioFormat format_;
  std::optional<std::string> failure_;
  bool started_ = false;
};

std::unique_ptr<CaptureEngine> FakeCaptureBackend::createEngine() {
  std::optional<std::string> failure = std::move(failNextStart);
  failNextStart.reset();
  return std::make_unique<Engine>(shared_, format, std::move(failure));
}

std::unique_ptr<SampleConverter> FakeCaptureBackend::createConverter(const AudioFormat& from) {
  if (withoutConverter) return nullptr;
  return CaptureBackend::createConverter(from);
}

bool FakeCaptureBackend::deliver(std::span<const float> interleaved) {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->tap) return false;
  shared_->tap(CapturedBuffer{format, interleaved});
  return true;
}

bool FakeCaptureBackend::running() const {
  std::lock_guard lock(shared_->mutex);
  return static_cast<bool>(shared_->tap);
}

int FakeCaptureBackend::starts() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->starts;
}

int FakeCaptureBackend::stops() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->stops;
}

}  // namespace ruvelo::testing
