#pragma once
// The TextClient of one fcitx5 input context: marked text becomes the preedit (underlined, caret at
// its end), inserted text a commit. The preedit goes where fcitx5 shows it for this client: into
// the application (client preedit) when the client can show one, else into fcitx5's input panel.
// A preedit still showing is cleared just before a commit.
//
// Thread: fcitx5's main thread.

#include <fcitx/inputcontext.h>

#include "text_client.h"

namespace ruvelo::fcitx5 {

class FcitxTextClient final : public TextClient {
 public:
  // `context` is not owned and must outlive the client.
  explicit FcitxTextClient(fcitx::InputContext& context) : context_(context) {}

  void setMarkedText(std::u32string_view text, TextRange selection, TextRange replacement) override;
  void insertText(std::u32string_view text, TextRange replacement) override;

  // Whether a syllable shows in the application itself (fcitx5 commits it there on focus out, or
  // the client commits its own copy), rather than in fcitx5's panel.
  bool shownInClient() const { return shownInClient_; }
  // The preedit has been committed by someone else: take it down without a commit.
  void forgetPreedit();
  // The client keeps the preedit it shows and commits its own copy of it: forget it without
  // telling the client.
  void leavePreeditToClient() { shown_ = shownInClient_ = false; }

  // Counts the client calls made so far (preedit updates and commits).
  unsigned calls() const { return calls_; }

 private:
  void showPreedit(std::u32string_view text);

  fcitx::InputContext& context_;
  bool shown_ = false;
  bool shownInClient_ = false;
  unsigned calls_ = 0;
};

}  // namespace ruvelo::fcitx5
