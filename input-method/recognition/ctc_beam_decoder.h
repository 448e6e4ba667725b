#pragma once
// CTC prefix beam search with a syllable language model.
//
// Threads: a decoder is immutable after construction; decode keeps all its search state in local
// structures, so one decoder may decode on several threads at once. The shared SyllableLM is only
// read. A Stream belongs to one thread at a time.

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ctc_decoder.h"
#include "syllable_lm.h"

namespace ruvelo {

// Turns one audio piece's frame scores into text. Hypotheses are prefixes in a tree that lives
// for one decode call; scores are combined by maximum (never summed), each frame tries the topK
// best classes, and a prefix is ranked by its acoustic score plus alpha x its language-model sum
// plus beta per syllable. Copying a decoder shares its language model.
//
// Memory is bounded by the beam, not by the input: once a search holds reclaimThreshold() prefix
// nodes it drops those that no surviving hypothesis can reach any more (neither an ancestor of
// one, needed for its text, nor a descendant, which a later frame may extend it to again), keeping
// the survivors in creation order, and moves the text that every hypothesis shares out of the
// tree. Only that shared text grows with the input; time is linear in the number of frames.
class CtcBeamDecoder {
  class Search;      // the working state of one decode
  struct Workspace;  // the buffers it works in

 public:
  // The log score of an impossible path.
  static constexpr float never = -std::numeric_limits<float>::infinity();

  // One prefix of the search tree. The root (node 0) has token and parent -1.
  struct Node {
    int64_t token;   // class id of the prefix's last token
    int64_t parent;  // index of the node without that token
    float lm;        // sum of logProb over the prefix's syllables
    int32_t last;    // language-model id of the prefix's last syllable, or -1
    int64_t count;   // number of syllables in the prefix
  };

  // The acoustic log scores of one prefix at the current frame: best path ending in the blank,
  // and best path ending in the prefix's last token.
  struct Beam {
    float blank;
    float other;
  };

  // `lm` may be null, which decodes like a model with no syllables. Cannot fail.
  CtcBeamDecoder(Vocabulary vocab, std::shared_ptr<const SyllableLM> lm, float alpha);

  // The text of row-major scores (frames x classes values, unnormalised). No frames or no
  // classes give the empty string. `scores` must hold frames x classes values; classes beyond the
  // vocabulary contribute no text and no syllables.
  std::string decode(const float* scores, int64_t frames, int64_t classes) const;

  // Indices of the k largest values, largest first; equal values keep ascending index order.
  static std::vector<int64_t> topIndices(std::span<const float> values, int64_t k);

  // A decode fed a number of frames at a time, for inputs that are not held whole (a long
  // recording's scores read from a file): feeding frames in any pieces and then asking for the
  // text gives exactly what decode gives for all of them at once. The decoder must outlive it.
  class Stream {
   public:
    // `classes` scores per frame; fewer than one gives the empty text whatever is fed.
    Stream(const CtcBeamDecoder& decoder, int64_t classes);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Decodes `frames` more frames: `scores` holds frames x classes values, row by row.
    void feed(const float* scores, int64_t frames);
    // The text of all frames fed so far (empty before the first). Does not change the stream.
    std::string text() const;
    // Number of prefix nodes the search holds now (for measuring memory).
    int64_t nodes() const;

   private:
    std::unique_ptr<Workspace> work_;
    std::unique_ptr<Search> search_;
  };

  // The number of prefix nodes a search holds before it first drops the unreachable ones; after
  // each pass it waits until it has made as many new nodes as survived (at least this many), so
  // the passes cost constant time per node. The default keeps the nodes and the child table
  // within the processor's caches. Changes memory and speed only, never the text.
  int64_t reclaimThreshold() const { return reclaimThreshold_; }
  void setReclaimThreshold(int64_t nodes) { reclaimThreshold_ = nodes < 1 ? 1 : nodes; }

  const Vocabulary& vocab() const { return vocab_; }
  const std::shared_ptr<const SyllableLM>& lm() const { return lm_; }
  float alpha() const { return alpha_; }
  float beta() const { return beta_; }
  int64_t width() const { return width_; }
  int64_t topK() const { return topK_; }
  int64_t blankID() const { return blankID_; }
  // Per vocabulary entry: the text it contributes, and the language-model ids of its syllables.
  const std::vector<std::string>& text() const { return text_; }
  const std::vector<std::vector<int32_t>>& syllables() const { return syllables_; }

 private:
  Vocabulary vocab_;
  std::shared_ptr<const SyllableLM> lm_;
  float alpha_;
  float beta_ = 0.5f;
  int64_t width_ = 16;
  int64_t topK_ = 8;
  int64_t blankID_ = 0;
  int64_t reclaimThreshold_ = 4096;
  std::vector<std::string> text_;
  std::vector<std::vector<int32_t>> syllables_;
  // Per vocabulary entry, the language-model terms that do not depend on the prefix before it:
  // the first syllable's logProb after no syllable, and logProb of each later syllable after the
  // one before it (in `innerLogProbs_` from `innerStart`). Only the first syllable after a known
  // syllable needs a model lookup while decoding.
  struct TokenTerms {
    int32_t first;         // id of the first syllable (when count > 0)
    int32_t last;          // id of the last syllable (when count > 0)
    int32_t count;         // number of syllables
    float firstAfterNone;  // logProb(-1, first)
    size_t innerStart;     // count - 1 values in innerLogProbs_
  };
  std::vector<TokenTerms> terms_;
  std::vector<float> innerLogProbs_;
};

}  // namespace ruvelo
