#include "ctc_beam_decoder.h"

#include <tsl/robin_map.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "int_hash.h"

namespace ruvelo {
namespace {

constexpr std::string_view kWordBoundary = "\u2581";

// The larger of two scores: the first when it is greater than the second, else the second.
float larger(float a, float b) { return a > b ? a : b; }

// Ranking order, highest first; a score that is not a number ranks below every other.
bool ranksHigher(float a, float b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a > b;
}

std::string tokenText(const std::optional<std::string>& entry) {
  if (!entry || (!entry->empty() && entry->front() == '<')) return {};
  std::string out;
  std::string_view rest = *entry;
  for (size_t at = rest.find(kWordBoundary); at != std::string_view::npos;
       at = rest.find(kWordBoundary)) {
    out.append(rest.substr(0, at));
    out.push_back(' ');
    rest.remove_prefix(at + kWordBoundary.size());
  }
  out.append(rest);
  return out;
}

std::vector<int32_t> tokenSyllables(const std::string& text, const SyllableLM& lm) {
  std::string joined;
  joined.reserve(text.size());
  for (char ch : text) {
    if (ch != ' ') joined.push_back(ch);
  }
  std::vector<int32_t> ids;
  for (const std::string& piece : BurmeseSyllables::split(joined)) {
    ids.push_back(lm.id(piece).value_or(SyllableLM::kUnknown));
  }
  return ids;
}

// The k largest values' indices into `indices`, largest first: a list of at most k entries kept in
// order, where a value goes in front of the first smaller one (so equal values keep ascending index
// order). `kept` holds the listed values; both buffers are reused between calls.
void selectTop(std::span<const float> values, int64_t k, std::vector<float>& kept,
               std::vector<int64_t>& indices) {
  kept.clear();
  indices.clear();
  if (k < 1) return;
  const auto limit = static_cast<size_t>(k);
  for (size_t i = 0; i < values.size(); ++i) {
    const float v = values[i];
    if (kept.size() == limit && !(v > kept.back())) continue;
    size_t at = 0;
    while (at < kept.size() && !(kept[at] < v)) ++at;
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), v);
    indices.insert(indices.begin() + static_cast<std::ptrdiff_t>(at), static_cast<int64_t>(i));
    if (kept.size() > limit) {
      kept.pop_back();
      indices.pop_back();
    }
  }
}

const std::shared_ptr<const SyllableLM>& emptyModel() {
  static const auto model = std::make_shared<const SyllableLM>(std::string_view());
  return model;
}

}  // namespace

CtcBeamDecoder::CtcBeamDecoder(Vocabulary vocab, std::shared_ptr<const SyllableLM> lm,
                               float alpha)
    : vocab_(std::move(vocab)), lm_(lm ? std::move(lm) : emptyModel()), alpha_(alpha) {
  text_.reserve(vocab_.size());
  syllables_.reserve(vocab_.size());
  for (const auto& entry : vocab_) {
    text_.push_back(tokenText(entry));
    syllables_.push_back(tokenSyllables(text_.back(), *lm_));
  }
}

std::vector<int64_t> CtcBeamDecoder::topIndices(std::span<const float> values, int64_t k) {
  std::vector<int64_t> indices;
  std::vector<float> kept;
  selectTop(values, k, kept, indices);
  return indices;
}

// The working state of one decode call.
class CtcBeamDecoder::Search {
 public:
  Search(const CtcBeamDecoder& decoder, int64_t frames, int64_t classes)
      : d_(decoder), classes_(classes), row_(static_cast<size_t>(classes)) {
    const auto perFrame = static_cast<size_t>(d_.width_ * (d_.topK_ + 1));
    // Room for the nodes of a typical piece (a 15-second piece is 377 frames); more grow as needed.
    const auto expectedNodes = static_cast<size_t>(
        std::min<int64_t>(frames * d_.width_ * d_.topK_ / 2 + 1, int64_t{1} << 16));
    nodes_.reserve(expectedNodes);
    slots_.reserve(expectedNodes);
    children_.reserve(expectedNodes);
    beams_.reserve(static_cast<size_t>(d_.width_));
    next_.reserve(perFrame);
    order_.reserve(perFrame);
    candidates_.reserve(static_cast<size_t>(d_.topK_));
    kept_.reserve(static_cast<size_t>(d_.topK_) + 1);
    appendNode({-1, -1, 0.0f, SyllableLM::kUnknown, 0});
    beams_.push_back({0, {0.0f, never}});
  }

  void step(const float* scores, int64_t frame) {
    std::memcpy(row_.data(), scores, row_.size() * sizeof(float));
    float m = -std::numeric_limits<float>::infinity();
    for (float x : row_) {
      if (x >= m) m = x;
    }
    float s = 0.0f;
    for (float x : row_) s += std::exp(x - m);
    const float z = m + std::log(s);
    selectTop(row_, d_.topK_, kept_, candidates_);

    frame_ = frame;
    next_.clear();
    for (const Entry& entry : beams_) {
      const int64_t n = entry.node;
      const float b = entry.beam.blank;
      const float o = entry.beam.other;
      const float best = larger(b, o);
      for (int64_t c : candidates_) {
        const float lp = row_[static_cast<size_t>(c)] - z;
        if (c == d_.blankID_) {
          Beam& e = nextFor(n);
          e.blank = larger(e.blank, lp + best);
          continue;
        }
        const int64_t k = child(n, c);
        if (c == nodes_[static_cast<size_t>(n)].token) {
          Beam& p = nextFor(n);
          p.other = larger(p.other, lp + o);
          Beam& e = nextFor(k);
          e.other = larger(e.other, b + lp);
        } else {
          Beam& e = nextFor(k);
          e.other = larger(e.other, lp + best);
        }
      }
    }
    prune();
  }

  std::string result() const {
    if (beams_.empty()) return {};
    const Entry* chosen = &beams_.front();
    float chosenScore = score(*chosen);
    for (const Entry& entry : beams_) {
      const float candidate = score(entry);
      if (candidate > chosenScore) {
        chosen = &entry;
        chosenScore = candidate;
      }
    }
    std::vector<int64_t> tokens;
    for (int64_t n = chosen->node; n > 0; n = nodes_[static_cast<size_t>(n)].parent) {
      tokens.push_back(nodes_[static_cast<size_t>(n)].token);
    }
    std::string out;
    for (auto token = tokens.rbegin(); token != tokens.rend(); ++token) {
      if (*token < static_cast<int64_t>(d_.text_.size())) {
        out += d_.text_[static_cast<size_t>(*token)];
      }
    }
    return out;
  }

 private:
  struct Entry {
    int64_t node;
    Beam beam;
  };
  // Where a node's next-beams entry is, valid when `frame` is the current frame.
  struct Slot {
    int64_t frame = -1;
    int32_t index = 0;
  };

  void appendNode(const Node& node) {
    nodes_.push_back(node);
    slots_.emplace_back();
  }

  Beam& nextFor(int64_t node) {
    Slot& slot = slots_[static_cast<size_t>(node)];
    if (slot.frame != frame_) {
      slot.frame = frame_;
      slot.index = static_cast<int32_t>(next_.size());
      next_.push_back({node, {never, never}});
    }
    return next_[static_cast<size_t>(slot.index)].beam;
  }

  int64_t child(int64_t n, int64_t c) {
    const int64_t key = n * classes_ + c;
    if (auto found = children_.find(key); found != children_.end()) return found->second;
    const Node& parent = nodes_[static_cast<size_t>(n)];
    Node node{c, n, parent.lm, parent.last, parent.count};
    if (c < static_cast<int64_t>(d_.syllables_.size())) {
      const auto& ids = d_.syllables_[static_cast<size_t>(c)];
      for (int32_t y : ids) {
        node.lm = node.lm + d_.lm_->logProb(node.last, y);
        node.last = y;
      }
      node.count = node.count + static_cast<int64_t>(ids.size());
    }
    const auto index = static_cast<int64_t>(nodes_.size());
    appendNode(node);
    children_.emplace(key, index);
    return index;
  }

  float score(const Entry& entry) const {
    const Node& node = nodes_[static_cast<size_t>(entry.node)];
    return static_cast<float>(node.count) * d_.beta_ +
           (node.lm * d_.alpha_ + larger(entry.beam.blank, entry.beam.other));
  }

  // Keeps the `width` best next beams (a stable ranking over ascending node order) as the beams
  // of the next frame, again in ascending node order.
  void prune() {
    std::sort(next_.begin(), next_.end(),
              [](const Entry& a, const Entry& b) { return a.node < b.node; });
    const auto width = static_cast<size_t>(d_.width_);
    if (next_.size() <= width) {
      beams_.assign(next_.begin(), next_.end());
      return;
    }
    // A stable selection of the `width` best: an entry goes in front of the first listed entry
    // that it ranks strictly higher than, so equal scores keep ascending node order.
    order_.clear();
    for (size_t i = 0; i < next_.size(); ++i) {
      const Ranked entry{score(next_[i]), i};
      if (order_.size() == width && !ranksHigher(entry.score, order_.back().score)) continue;
      size_t at = order_.size();
      while (at > 0 && ranksHigher(entry.score, order_[at - 1].score)) --at;
      order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at), entry);
      if (order_.size() > width) order_.pop_back();
    }
    std::sort(order_.begin(), order_.end(),
              [](const Ranked& a, const Ranked& b) { return a.index < b.index; });
    beams_.clear();
    for (const Ranked& ranked : order_) beams_.push_back(next_[ranked.index]);
  }

  struct Ranked {
    float score;
    size_t index;
  };

  const CtcBeamDecoder& d_;
  const int64_t classes_;
  std::vector<float> row_;  // the current frame's scores, reused for every frame
  std::vector<Node> nodes_;
  std::vector<Slot> slots_;  // parallel to nodes_
  tsl::robin_map<int64_t, int64_t, recognition_detail::IntHash> children_;
  std::vector<Entry> beams_;  // ascending node order
  std::vector<Entry> next_;
  std::vector<Ranked> order_;
  std::vector<int64_t> candidates_;
  std::vector<float> kept_;
  int64_t frame_ = -1;
};

std::string CtcBeamDecoder::decode(const float* scores, int64_t frames, int64_t classes) const {
  if (frames < 1 || classes < 1) return {};
  Search search(*this, frames, classes);
  for (int64_t t = 0; t < frames; ++t) search.step(scores + t * classes, t);
  return search.result();
}

}  // namespace ruvelo
