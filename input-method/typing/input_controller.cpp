#include "input_controller.h"

#include <algorithm>
#include <utility>

#include "key_map.h"
#include "scalar_text.h"

namespace ruvelo {
namespace {

// Process-wide, main thread only.
InputController* gCurrent = nullptr;
VoiceControl* gVoice = nullptr;
std::function<void()>& setupOpener() {
  static std::function<void()> opener;
  return opener;
}
std::function<void()>& layoutOpener() {
  static std::function<void()> opener;
  return opener;
}

// The Myanmar block, minus its digits and the two punctuation marks: scalars that belong to a
// syllable rather than end it.
bool continuesSyllable(char32_t x) {
  return x >= 0x1000 && x <= 0x109F && !(x >= 0x1040 && x <= 0x104B);
}

}  // namespace

InputController::InputController(TextClient* client) : client_(client) {}

InputController::~InputController() {
  if (gCurrent == this) gCurrent = nullptr;
}

InputController* InputController::current() { return gCurrent; }

void InputController::setVoiceControl(VoiceControl* voice) { gVoice = voice; }

VoiceControl* InputController::voiceControl() { return gVoice; }

void InputController::setSetupOpener(std::function<void()> opener) {
  setupOpener() = std::move(opener);
}

void InputController::setLayoutOpener(std::function<void()> opener) {
  layoutOpener() = std::move(opener);
}

void InputController::activateServer() { gCurrent = this; }

void InputController::typeIntoCurrent(std::string_view utf8) {
  if (gCurrent == nullptr) return;
  gCurrent->commitAll();
  gCurrent->give(utf8);
}

void InputController::deactivateServer() { commitAll(); }

void InputController::commitComposition() { commitAll(); }

bool InputController::handleEvent(const KeyEvent& event, ClientKeys clientKeys) {
  if (event.type != EventType::keyDown) return false;
  gCurrent = this;
  const std::uint64_t flags = event.modifierFlags;
  const std::uint16_t keyCode = event.keyCode;

  if (handleVoiceKeys(flags, keyCode)) return true;

  if ((flags & ModifierFlag::kControlOptionCommandFunction) != 0) {
    // Shift and Function alone still delete inside the syllable; any other chord goes to the
    // client.
    if (keyCode == KeyCode::kDelete && (flags & ModifierFlag::kControlOptionCommand) == 0) {
      return backspace();
    }
    if (clientKeys == ClientKeys::commitSyllable) commitAll();
    return false;
  }
  if (keyCode == KeyCode::kDelete) return backspace();

  const auto text = KeyMap::text(keyCode, (flags & ModifierFlag::kShift) != 0);
  if (!text) {
    // Space, Return, Tab, Escape, keypad: the client handles them after the syllable is committed.
    if (clientKeys == ClientKeys::commitSyllable) commitAll();
    return false;
  }
  for (char32_t x : *text) type(x);
  show();
  return true;
}

bool InputController::handleVoiceKeys(std::uint64_t flags, std::uint16_t keyCode) {
  VoiceControl* voice = gVoice;
  if (voice == nullptr) return false;
  // The chord wants Option and no other device-independent flag, so it works in every phase.
  if ((flags & ModifierFlag::kDeviceIndependentMask) == ModifierFlag::kOption &&
      keyCode == KeyCode::kV) {
    commitAll();
    toggleVoice(*voice);
    return true;
  }
  if (!voice->isListening() || (flags & ModifierFlag::kControlOptionCommand) != 0) return false;
  if (keyCode == KeyCode::kReturn || keyCode == KeyCode::kKeypadEnter) {
    voice->finish();
    return true;
  }
  if (keyCode == KeyCode::kEscape) {
    voice->cancel();
    return true;
  }
  return false;
}

void InputController::toggleVoice(VoiceControl& voice) {
  if (voice.isListening()) {
    voice.finish();
  } else {
    voice.start();
  }
}

std::vector<MenuItem> InputController::menu() const {
  std::vector<MenuItem> items;
  if (const VoiceControl* voice = gVoice) {
    items.push_back(MenuItem{false, voice->isListening() ? "Stop voice typing" : "Voice typing",
                             MenuAction::voiceTyping, "v", ModifierFlag::kOption});
  }
  items.push_back(MenuItem{false, "Show Keyboard Layout", MenuAction::showLayout, "", 0});
  items.push_back(MenuItem::makeSeparator());
  items.push_back(MenuItem{false, "About Ruvelo\u2026", MenuAction::openSetup, "", 0});
  return items;
}

void InputController::perform(MenuAction action) {
  switch (action) {
    case MenuAction::voiceTyping:
      voiceTyping();
      break;
    case MenuAction::openSetup:
      openSetup();
      break;
    case MenuAction::showLayout:
      showLayout();
      break;
    case MenuAction::none:
      break;
  }
}

void InputController::voiceTyping() {
  gCurrent = this;
  if (VoiceControl* voice = gVoice) toggleVoice(*voice);
}

void InputController::openSetup() {
  // Copy first: the opener may replace itself.
  const std::function<void()> opener = setupOpener();
  if (opener) opener();
}

void InputController::showLayout() {
  const std::function<void()> opener = layoutOpener();
  if (opener) opener();
}

void InputController::type(char32_t x) {
  if (continuesSyllable(x)) {
    // A new consonant commits the previous syllable.
    if (MyanmarComposer::isBase(x) && !syllable_.empty()) give(std::exchange(syllable_, {}));
    apply(composer_.type(x, syllable_, false));
  } else {
    // Digits, punctuation and anything outside the block end the syllable and go out with it.
    apply(composer_.type(x, syllable_, false));
    give(std::exchange(syllable_, {}));
  }
}

void InputController::apply(const EditAction& action) {
  if (action.deleteCount > 0) {
    const auto count = std::min(static_cast<std::size_t>(action.deleteCount), syllable_.size());
    syllable_.erase(syllable_.size() - count);
  }
  syllable_ += action.insert;
}

void InputController::show() {
  if (client_ == nullptr) return;
  std::u32string marked = syllable_ + composer_.pending();
  const auto length = static_cast<std::int64_t>(utf16Length(marked));
  client_->setMarkedText(marked, TextRange{length, 0}, kNoRange);
}

void InputController::give(std::u32string_view text) {
  if (text.empty() || client_ == nullptr) return;
  client_->insertText(text, kNoRange);
}

void InputController::give(std::string_view utf8) { give(utf8ToUtf32(utf8)); }

void InputController::commitAll() {
  if (const auto action = composer_.flush()) apply(*action);
  const std::u32string text = std::exchange(syllable_, {});
  if (!text.empty()) give(text);
}

bool InputController::backspace() {
  if (const auto action = composer_.backspace()) {
    apply(*action);
    show();
    return true;
  }
  if (syllable_.empty()) return false;
  syllable_.pop_back();
  show();
  return true;
}

}  // namespace ruvelo
