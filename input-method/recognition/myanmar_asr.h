#pragma once
// MyanmarAsr: the recogniser. It turns one recording (16 kHz mono float samples) into Burmese
// text: conditioning, pieces of at most 15 s, the acoustic model on the shortest window that holds
// each piece (through the AcousticModelRuntime seam), then beam-search decoding with the syllable
// language model, or greedy decoding without it. Its static audio conditioning operations (level
// normalisation, cutting a long recording into model-sized pieces, finding phrase ends in a
// growing recording) are used on their own by the voice session.
//
// Threads: the static conditioning operations are pure functions of their arguments and may be
// called on any thread. A recogniser is immutable once built and takes no locks; construct it and
// call transcribe from one thread at a time (the voice session's work queue), not the main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "acoustic_model_runtime.h"
#include "bundle.h"
#include "ctc_beam_decoder.h"
#include "ctc_decoder.h"
#include "user_texts.h"

namespace ruvelo {

class MyanmarAsr {
 public:
  // A resource the recogniser cannot work without (the model or the vocabulary) is absent.
  class LoadError : public std::runtime_error {
   public:
    enum class Reason { missing };
    explicit LoadError(Reason reason = Reason::missing)
        : std::runtime_error(N_("The voice model is missing from this build.")), reason_(reason) {}
    Reason reason() const { return reason_; }

   private:
    Reason reason_;
  };

  // The window functions of the model, in whole seconds ("w3" ... "w15"), ascending.
  static constexpr std::array<int64_t, 4> windowSeconds = {3, 5, 8, 15};

  // Loads the acoustic model ("MyanmarASR.mlmodelc"), the vocabulary ("vocab.json") and, with
  // useWords, the syllable pairs ("syllable_pairs.tsv") from bundle; with allWindows, the four
  // window functions (falling back to the default function alone if any of them fails to load).
  // makeRuntime is called once, to get the runtime that loads and runs the model. Throws LoadError
  // when the model or vocabulary is absent, and passes on read, parse, runtime and model-load
  // errors unchanged. A missing or unreadable pair file is not an error: decoding is then greedy.
  MyanmarAsr(const Bundle& bundle, bool allWindows, bool useWords,
             const RuntimeFactory& makeRuntime);
  ~MyanmarAsr();
  MyanmarAsr(const MyanmarAsr&) = delete;
  MyanmarAsr& operator=(const MyanmarAsr&) = delete;

  // The text of one recording (possibly empty). Recordings under 0.5 s give the empty text without
  // running the model; pieces under 0.25 s are skipped. Throws the runtime's AcousticModelError
  // when a prediction fails; no partial text is returned then.
  std::string transcribe(std::span<const float> samples) const;

  // Whether beam search with the syllable language model is used (else greedy decoding).
  bool usesWords() const { return beam_.has_value(); }
  // Lengths in samples of the loaded windows, ascending.
  std::vector<int64_t> windowSamples() const;
  // Entries of the vocabulary: one per class the model should output.
  std::size_t vocabularySize() const { return vocab_.size(); }
  // The number of classes in the model's output, from its shortest window run on silence. Throws
  // AcousticModelError when the prediction fails or gives no scores.
  int64_t outputClasses() const;
  // Throws AcousticModelError, saying both counts, when the model's classes and the vocabulary's
  // entries differ: such a model would type the wrong syllables.
  void checkAgreesWithVocabulary() const;

  // Samples are 16 kHz mono 32-bit floats; positions are sample counts.

  // A copy of `samples` scaled so that its 98th-percentile 20 ms frame peak reaches 0.15 (gain
  // kept within 0.5 to 30), clipped to [-1, 1]. A recording whose percentile peak is below 0.001
  // is silence and comes back unscaled. `samples` must not be empty.
  static std::vector<float> louder(std::span<const float> samples);

  // Consecutive pieces of at most 240,000 samples (15 s) covering `samples` exactly, each but the
  // last ending in the quietest 20 ms of its last 3 seconds. The pieces are views into `samples`
  // and stay valid as long as it does. An empty input gives one empty piece.
  static std::vector<std::span<const float>> split(std::span<const float> samples);

  // The end of a finished phrase in the untranscribed tail [from, size): a position p with
  // from < p < size, or nothing when no pause qualifies yet. Requires 0 <= from <= size.
  static std::optional<int64_t> phraseCut(std::span<const float> samples, int64_t from);

 private:
  struct Window {
    int64_t samples;
    std::shared_ptr<const LoadedModel> model;
  };
  struct FrameScores {
    std::vector<float> scores;  // row-major, frames x classes
    int64_t frames = 0;
    int64_t classes = 0;
  };

  static std::vector<Window> loadWindows(AcousticModelRuntime& runtime,
                                         const std::filesystem::path& location);
  FrameScores frameScores(std::span<const float> piece) const;

  // Declared first so that it outlives the models it loaded.
  std::unique_ptr<AcousticModelRuntime> runtime_;
  std::vector<Window> models_;
  Vocabulary vocab_;
  std::optional<CtcBeamDecoder> beam_;
};

}  // namespace ruvelo
