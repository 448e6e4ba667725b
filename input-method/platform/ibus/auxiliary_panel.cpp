#include "auxiliary_panel.h"

#include <glib.h>

#include <utility>

namespace ruvelo::ibus {
namespace {

// The last `limit` characters of a UTF-8 text, starting after a space where one is near so that a
// word is not cut, behind an ellipsis.
std::string previewTail(const std::string& text) {
  const glong length = g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
  const auto limit = static_cast<glong>(kAuxiliaryPreviewLength);
  if (length <= limit) return text;
  const char* start = g_utf8_offset_to_pointer(text.c_str(), length - limit + 1);
  // Up to a quarter of the room is given up to start at a word.
  const char* search = start;
  for (glong i = 0; i < limit / 4 && *search != '\0'; ++i) {
    if (*search == ' ') {
      start = search + 1;
      break;
    }
    search = g_utf8_next_char(search);
  }
  return "\u2026" + std::string(start);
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

}  // namespace ruvelo::ibus
