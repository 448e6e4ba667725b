#include "preedit_client.h"

#include <vector>

namespace ruvelo::ibus {
namespace {

// An IBusText of Unicode scalars. The returned text is floating: the engine call that receives it
// takes ownership.
IBusText* newText(std::u32string_view text) {
  std::vector<gunichar> scalars(text.begin(), text.end());
  scalars.push_back(0);
  return ibus_text_new_from_ucs4(scalars.data());
}

}  // namespace

void PreeditClient::showPreedit(std::u32string_view text) {
  IBusText* preedit = newText(text);
  const auto length = static_cast<guint>(text.size());
  if (length > 0) {
    ibus_text_append_attribute(preedit, IBUS_ATTR_TYPE_UNDERLINE, IBUS_ATTR_UNDERLINE_SINGLE, 0,
                               length);
  }
  // IBus counts the caret in characters (scalars); the marked text's caret is always at its end.
  ibus_engine_update_preedit_text_with_mode(engine_, preedit, length, length > 0,
                                            IBUS_ENGINE_PREEDIT_COMMIT);
  shown_.assign(text);
  ++calls_;
}

void PreeditClient::deleteSecondCopyOfPreedit() {
  const auto length = static_cast<guint>(shownPreedit().size());
  if (length > 0) {
    ibus_engine_delete_surrounding_text(engine_, -static_cast<gint>(length), length);
    ++calls_;
  }
  forgetPreedit();
}

void PreeditClient::replaceTyped(std::u32string_view text) {
  std::size_t same = 0;
  while (same < typed_.size() && same < text.size() && typed_[same] == text[same]) ++same;
  const auto stale = static_cast<guint>(typed_.size() - same);
  if (stale > 0) {
    ibus_engine_delete_surrounding_text(engine_, -static_cast<gint>(stale), stale);
    ++calls_;
  }
  if (same < text.size()) {
    ibus_engine_commit_text(engine_, newText(text.substr(same)));
    ++calls_;
  }
  typed_.assign(text);
}

// A syllable begun in the text stays there to its end, and one begun as a preedit stays a preedit,
// whatever the mode became meanwhile.
void PreeditClient::setMarkedText(std::u32string_view text, TextRange /*selection*/,
                                  TextRange /*replacement*/) {
  if (!typed_.empty() || (composeInText_ && shown_.empty())) {
    replaceTyped(text);
    return;
  }
  showPreedit(text);
}

void PreeditClient::insertText(std::u32string_view text, TextRange /*replacement*/) {
  if (!typed_.empty() || (composeInText_ && shown_.empty())) {
    replaceTyped(text);
    typed_.clear();
    return;
  }
  if (!shown_.empty()) showPreedit({});
  ibus_engine_commit_text(engine_, newText(text));
  ++calls_;
}

}  // namespace ruvelo::ibus
