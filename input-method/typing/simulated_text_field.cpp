#include "simulated_text_field.h"

#include <stdexcept>

#include "key_event.h"

namespace ruvelo {

void SimulatedTextField::replace(TextRange range, std::u32string_view with, bool asMarked) {
  // The input controller always replaces the marked text; this field models nothing else.
  if (range != kNoRange) {
    throw std::logic_error("SimulatedTextField only replaces the marked text (no explicit ranges)");
  }
  marked_.clear();
  if (asMarked) {
    marked_ = with;
  } else {
    committed_ += with;
  }
}

void SimulatedTextField::setMarkedText(std::u32string_view text, TextRange selection,
                                       TextRange replacement) {
  replace(replacement, text, true);
  selection_ = selection;
  if (observer_) observer_(CallKind::setMarkedText, text);
}

void SimulatedTextField::insertText(std::u32string_view text, TextRange replacement) {
  replace(replacement, text, false);
  selection_ = TextRange{0, 0};
  if (observer_) observer_(CallKind::insertText, text);
}

void SimulatedTextField::passKey(std::uint16_t keyCode) {
  // A passed key types at the end of the field; it never arrives while text is marked, because the
  // controller commits before passing a key on. Should one arrive anyway, the marked text is kept.
  switch (keyCode) {
    case KeyCode::kSpace:
      committed_ += U' ';
      break;
    case KeyCode::kReturn:
      committed_ += U'\n';
      break;
    case KeyCode::kTab:
      committed_ += U'\t';
      break;
    case KeyCode::kDelete:
      if (!committed_.empty()) committed_.pop_back();
      break;
    default:
      break;
  }
}

}  // namespace ruvelo
