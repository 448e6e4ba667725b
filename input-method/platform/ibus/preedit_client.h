#pragma once
// The TextClient of one IBus engine: marked text becomes the engine's preedit (underlined, caret at
// its end), inserted text becomes a commit. A commit replaces the marked text: a preedit still
// showing is cleared just before the text is committed.
//
// The preedit is sent in IBus's commit mode: when focus leaves the client, the daemon or the
// client's IM module commits the preedit it shows. The engine must then drop (not commit) its own
// copy, or the text would arrive twice, possibly in the next focused client (see ibus_engine.cpp
// and client_kind.h).
//
// Thread: main thread only.

#include <ibus.h>

#include <string>

#include "text_client.h"

namespace ruvelo::ibus {

class PreeditClient final : public TextClient {
 public:
  // `engine` is not owned and must outlive the client.
  explicit PreeditClient(IBusEngine* engine) : engine_(engine) {}

  void setMarkedText(std::u32string_view text, TextRange selection, TextRange replacement) override;
  void insertText(std::u32string_view text, TextRange replacement) override;

  // The client has committed and cleared the preedit itself, or the syllable typed into its text
  // is final there.
  void forgetPreedit() {
    shown_.clear();
    typed_.clear();
  }

  // Marked text typed into the client's text as it changes (each change deletes what differs of
  // it with delete-surrounding and commits the rest) instead of shown as a preedit (client_kind.h).
  // Applies from the next syllable.
  void setComposeInText(bool inText) { composeInText_ = inText; }

  // The daemon has just committed the preedit shown, which the client had committed itself already
  // (client_kind.h): deletes that second copy, just before the client's caret, and forgets the
  // preedit.
  void deleteSecondCopyOfPreedit();

  // The preedit shown now (empty when none).
  std::u32string_view shownPreedit() const { return shown_; }

  // Counts the client calls made so far (preedit updates and commits).
  unsigned calls() const { return calls_; }

 private:
  void showPreedit(std::u32string_view text);
  // Makes the text typed of the current syllable `text`.
  void replaceTyped(std::u32string_view text);

  IBusEngine* engine_;
  // The preedit shown (empty when none).
  std::u32string shown_;
  bool composeInText_ = false;
  // What the client's text holds of the syllable being composed, before its caret.
  std::u32string typed_;
  unsigned calls_ = 0;
};

}  // namespace ruvelo::ibus
