#include "myanmar_asr_recogniser.h"

#include <utility>

#include "myanmar_asr.h"

namespace ruvelo {

namespace {

class AsrRecogniser final : public Recogniser {
 public:
  AsrRecogniser(std::shared_ptr<const Bundle> bundle, const RuntimeFactory& makeRuntime)
      : bundle_(std::move(bundle)), asr_(*bundle_, true, true, makeRuntime) {}
  std::string transcribe(std::span<const float> samples) override {
    return asr_.transcribe(samples);
  }

 private:
  std::shared_ptr<const Bundle> bundle_;
  MyanmarAsr asr_;
};

}  // namespace

RecogniserFactory myanmarAsrFactory(std::shared_ptr<const Bundle> bundle,
                                    RuntimeFactory makeRuntime) {
  return [bundle = std::move(bundle), makeRuntime = std::move(makeRuntime)] {
    return std::make_shared<AsrRecogniser>(bundle, makeRuntime);
  };
}

PhraseCutter myanmarAsrPhraseCut() {
  return [](std::span<const float> samples, std::int64_t from) {
    return MyanmarAsr::phraseCut(samples, from);
  };
}

}  // namespace ruvelo
