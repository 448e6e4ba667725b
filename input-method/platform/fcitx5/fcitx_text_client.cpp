/*
 * Turns marked and inserted text into fcitx5 preedit updates and commits. Preedit drawing goes
 * through showPreedit, which records whether text shows and where; insertText and forgetPreedit
 * read that record, so they clear only when something is showing.
 */
#include "fcitx_text_client.h"

#include <fcitx/inputpanel.h>
#include <fcitx/text.h>
#include <fcitx/userinterface.h>

#include <string>

#include "scalar_text.h"

namespace ruvelo::fcitx5 {

void FcitxTextClient::showPreedit(std::u32string_view text) {
  const bool inClient = context_.capabilityFlags().test(fcitx::CapabilityFlag::Preedit);
  fcitx::Text preedit;
  if (!text.empty()) {
    const std::string utf8 = utf32ToUtf8(text);
    preedit.append(utf8, fcitx::TextFormatFlag::Underline);
    // fcitx5 counts the caret in bytes; the marked text's caret is always at its end.
    preedit.setCursor(static_cast<int>(utf8.size()));
  }
  fcitx::InputPanel& panel = context_.inputPanel();
  // Both places are written each time, the unused one with empty text, so a preedit can't linger
  // in one after the client's capability changes.
  panel.setClientPreedit(inClient ? preedit : fcitx::Text());
  panel.setPreedit(inClient ? fcitx::Text() : preedit);
  context_.updatePreedit();
  context_.updateUserInterface(fcitx::UserInterfaceComponent::InputPanel);
  shown_ = !text.empty();
  shownInClient_ = shown_ && inClient;
}

void FcitxTextClient::setMarkedText(std::u32string_view text, TextRange /*selection*/,
                                    TextRange /*replacement*/) {
  showPreedit(text);
  ++calls_;
}

void FcitxTextClient::insertText(std::u32string_view text, TextRange /*replacement*/) {
  if (shown_) showPreedit({});
  context_.commitString(utf32ToUtf8(text));
  // Clearing the preedit and committing count as one call together.
  ++calls_;
}

void FcitxTextClient::forgetPreedit() {
  if (shown_) showPreedit({});
}

}  // namespace ruvelo::fcitx5
