#pragma once
// The per-client input controller: routes key events, feeds typed scalars through the key map and
// the composer, keeps the current syllable as marked text in its client and commits it when the
// syllable ends. It also routes the voice typing keys and the menu's commands to its host
// (input_host.h), which types recognised text into the current controller (commitAll, then give).
//
// Thread: main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "input_host.h"
#include "input_menu.h"
#include "key_event.h"
#include "myanmar_composer.h"
#include "text_client.h"
#include "voice_control.h"

namespace ruvelo {

class InputController {
 public:
  // Mask of the event types the controller wants: key down only.
  static constexpr std::uint64_t kRecognizedEvents = std::uint64_t{1}
                                                     << static_cast<int>(EventType::keyDown);

  // `client` is not owned and may be null; every client call is skipped while there is none.
  // `host` (not owned, may be null) must outlive the controller.
  explicit InputController(TextClient* client = nullptr, InputHost* host = nullptr);
  ~InputController();
  InputController(const InputController&) = delete;
  InputController& operator=(const InputController&) = delete;

  TextClient* client() const { return client_; }
  void setClient(TextClient* client) { client_ = client; }

  InputHost* host() const { return host_; }

  // Platform entry points.
  void activateServer();     // becomes current
  void deactivateServer();   // commits
  void commitComposition();  // commits
  // What a key that belongs to the client (Return, Tab, Escape, a shortcut) does to the syllable:
  // commits it before the client gets the key, or leaves it composing, for a client that commits
  // the preedit it shows itself before it acts on such a key.
  enum class ClientKeys { commitSyllable, leaveSyllable };
  // Returns whether the event was consumed. Only key-down events are ever consumed.
  bool handleEvent(const KeyEvent& event, ClientKeys clientKeys = ClientKeys::commitSyllable);

  // Menu: built afresh on each call.
  std::vector<MenuItem> menu() const;
  void perform(MenuAction action);
  // Menu command: becomes current, then starts or finishes voice typing (no commit first).
  void voiceTyping();
  // Menu command "About Ruvelo…".
  void openSetup();
  // Menu command "Show Keyboard Layout": leaves the syllable and the typing state alone.
  void showLayout();

  // For the voice session: commit the syllable and held-back marks; insert committed text.
  void commitAll();
  void give(std::u32string_view text);
  void give(std::string_view utf8);

  // The uncommitted syllable and the composer's held-back marks (marked text = syllable + pending).
  const std::u32string& syllable() const { return syllable_; }
  const std::u32string& pending() const { return composer_.pending(); }

 private:
  // The Option-V chord and, while voice typing listens, Return, keypad Enter and Escape.
  bool handleVoiceKeys(std::uint64_t flags, std::uint16_t keyCode);
  void toggleVoice(VoiceControl& voice);
  void becomeCurrent();
  VoiceControl* voice() const { return host_ != nullptr ? host_->voice() : nullptr; }
  void type(char32_t x);
  bool backspace();
  void show();
  void apply(const EditAction& action);

  MyanmarComposer composer_;
  std::u32string syllable_;
  TextClient* client_;
  InputHost* host_;
};

}  // namespace ruvelo
