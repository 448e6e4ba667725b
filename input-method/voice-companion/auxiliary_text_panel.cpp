#include "auxiliary_text_panel.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <string_view>
#include <utility>

namespace ruvelo {
namespace {

// The number of characters (code points) in UTF-8 text.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length; ++count) U8_FWD_1(text.data(), i, length);
  return count;
}

// The byte offset of character `index` of UTF-8 text.
std::size_t offsetOf(std::string_view text, std::size_t index) {
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  for (std::size_t n = 0; n < index && i < length; ++n) U8_FWD_1(text.data(), i, length);
  return static_cast<std::size_t>(i);
}

// The last kAuxiliaryPreviewLength characters of a UTF-8 text, starting after a space where one
// is near so that a word is not cut, behind an ellipsis.
std::string previewTail(const std::string& text) {
  const std::size_t length = characters(text);
  const std::size_t limit = kAuxiliaryPreviewLength;
  if (length <= limit) return text;
  std::size_t start = offsetOf(text, length - limit + 1);
  // Up to a quarter of the room is given up to start at a word.
  const std::string_view rest = std::string_view(text).substr(start);
  const std::size_t space = rest.substr(0, offsetOf(rest, limit / 4)).find(' ');
  if (space != std::string_view::npos) start += space + 1;
  return "\u2026" + text.substr(start);
}

}  // namespace

std::string auxiliaryText(const PhaseWording& wording, const std::string& preview) {
  std::string text = wording.title;
  if (!wording.subtitle.empty()) {
    if (!text.empty()) text += " \u2014 ";
    text += wording.subtitle;
  }
  if (!preview.empty()) {
    if (!text.empty()) text += '\n';
    text += previewTail(preview);
  }
  return text;
}

AuxiliaryTextPanel::AuxiliaryTextPanel(std::shared_ptr<VoiceState> state, PhaseWords words,
                                       AuxiliaryTextSink sink)
    : state_(std::move(state)), words_(std::move(words)), sink_(std::move(sink)) {
  observer_ = state_->observe([this](VoiceState::Property property) {
    if (shown_ && property != VoiceState::Property::level) show();
  });
}

AuxiliaryTextPanel::~AuxiliaryTextPanel() { state_->unobserve(observer_); }

void AuxiliaryTextPanel::orderFront() {
  shown_ = true;
  last_.clear();
  show();
}

void AuxiliaryTextPanel::orderOut() {
  if (!shown_) return;
  shown_ = false;
  last_.clear();
  sink_(std::nullopt);
}

void AuxiliaryTextPanel::show() {
  const Phase& phase = state_->phase();
  // The preview is part of the panel in every phase but idle.
  const std::string preview = phase.isIdle() ? std::string() : state_->text();
  std::string text = auxiliaryText(words_ ? words_(phase) : PhaseWording{}, preview);
  if (text == last_) return;
  last_ = text;
  sink_(text);
}

PanelWindowFactory auxiliaryTextPanelFactory(PhaseWords words, AuxiliaryTextSink sink) {
  return [words = std::move(words), sink = std::move(sink)](std::shared_ptr<VoiceState> state,
                                                            PanelActions /*actions*/) {
    return std::make_unique<AuxiliaryTextPanel>(std::move(state), words, sink);
  };
}

}  // namespace ruvelo
