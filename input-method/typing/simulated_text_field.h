#pragma once
// A plain text field that applies an input controller's client calls the way an application's field
// does: marked text sits at the end of the committed text, setMarkedText replaces it and insertText
// replaces it with committed text. Keys the controller passes on are applied like a plain field:
// Space, Return and Tab insert U+0020, U+000A and U+0009, Delete removes the last scalar.
// Used by `ruvelo-cli type` and by tests.
//
// Thread: main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "text_client.h"

namespace ruvelo {

class SimulatedTextField : public TextClient {
 public:
  enum class CallKind { setMarkedText, insertText };
  // Called after each client call has been applied; lets a caller trace the calls.
  using Observer = std::function<void(CallKind, std::u32string_view text)>;

  void setObserver(Observer observer) { observer_ = std::move(observer); }

  void setMarkedText(std::u32string_view text, TextRange selection, TextRange replacement) override;
  void insertText(std::u32string_view text, TextRange replacement) override;
  // Applies a key the input method did not consume.
  void passKey(std::uint16_t keyCode);

  // Committed text followed by the marked text.
  std::u32string text() const { return committed_ + marked_; }
  const std::u32string& committed() const { return committed_; }
  const std::u32string& marked() const { return marked_; }
  // Selection inside the marked text, in UTF-16 units, as last set.
  TextRange markedSelection() const { return selection_; }

 private:
  // Replaces the marked text (kNoRange); throws std::logic_error for an explicit range.
  void replace(TextRange range, std::u32string_view with, bool asMarked);

  std::u32string committed_;
  std::u32string marked_;
  TextRange selection_{0, 0};
  Observer observer_;
};

}  // namespace ruvelo
