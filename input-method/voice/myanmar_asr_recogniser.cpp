#include "myanmar_asr_recogniser.h"

#include <stdexcept>
#include <string>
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
    try {
      return std::make_shared<AsrRecogniser>(bundle, makeRuntime);
    } catch (const MyanmarAsr::LoadError&) {
      throw;  // already says what is wrong, in the user's words
    } catch (const std::exception& error) {
      // Read, parse and runtime errors speak of files and tensors: say first what failed.
      throw std::runtime_error(std::string("The voice model could not be loaded: ") + error.what());
    }
  };
}

PhraseCutter myanmarAsrPhraseCut() {
  return [](std::span<const float> samples, std::int64_t from) {
    return MyanmarAsr::phraseCut(samples, from);
  };
}

}  // namespace ruvelo
