#include "mac_recorder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ruvelo {

MacRecorder::MacRecorder(CaptureBackend& backend) : backend_(backend) {}

MacRecorder::~MacRecorder() {
  if (engine_) engine_->stop();
}

void MacRecorder::start() {
  stop();
  {
    std::lock_guard lock(lock_);
    samples_.clear();  // keeps the capacity for the next recording of similar length
    fullSent_ = false;
  }
  const std::uint64_t recording = ++recording_;
  std::unique_ptr<CaptureEngine> engine = backend_.createEngine();
  // The converter is replaced only while no capture runs, so append never sees it change.
  converter_ = backend_.createConverter(engine->inputFormat());
  // The tap holds the recorder without owning it: the recorder stops the engine (and so the tap)
  // before it goes away.
  engine->start([this](const CapturedBuffer& buffer) { append(buffer); },
                [this, recording](const CaptureFailure& failure) {
                  if (onFailure) onFailure(recording, failure);
                });
  engine_ = std::move(engine);
}

void MacRecorder::stop() {
  if (!engine_) return;
  engine_->stop();
  engine_.reset();
  if (onLevel) onLevel(0.0f);
}

std::vector<float> MacRecorder::snapshot() const {
  std::lock_guard lock(lock_);
  return samples_;
}

float MacRecorder::levelOf(std::span<const float> chunk) {
  if (chunk.empty()) return 0.0f;
  float sum = 0.0f;
  for (float s : chunk) sum += s * s;
  float rms = std::sqrt(sum / static_cast<float>(chunk.size()));
  return std::min(rms * 8.0f, 1.0f);
}

void MacRecorder::append(const CapturedBuffer& buffer) {
  if (!converter_) return;
  if (!converter_->convert(buffer, chunk_)) return;
  if (chunk_.empty()) return;
  bool reachedLimit = false;
  {
    std::lock_guard lock(lock_);
    samples_.insert(samples_.end(), chunk_.begin(), chunk_.end());
    if (static_cast<std::int64_t>(samples_.size()) >= kMaxSamples && !fullSent_) {
      fullSent_ = true;
      reachedLimit = true;
    }
  }
  float level = levelOf(chunk_);
  if (onLevel) onLevel(level);
  if (reachedLimit && onFull) onFull();
}

}  // namespace ruvelo
