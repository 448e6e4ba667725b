#pragma once
// A small IBus client for the end-to-end tests: one input context with preedit, auxiliary text,
// focus and property capabilities, focused and switched to an engine. It sends key presses the way
// a keyboard does (modifier keys pressed first, then the key, releases afterwards) and records what
// the input method does as lines in the format of `ruvelo-cli type --trace`:
//   "marked HEX..."  a preedit update ("marked" alone when it clears the preedit)
//   "insert HEX..."  a commit
//   "pass KEY"       a key press the engine did not consume, or forwarded back to the client
//                    (KEY as given)
//   "delete N"       N characters before the caret deleted (surrounding text)
// Keys are given like ruvelo-cli's: "[mod+]...CODE", CODE a macOS virtual key code, mod one of
// shift caps ctrl opt cmd fn.
//
// Thread: the thread that runs the default GLib main context.

#include <ibus.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "e2e_test_client.h"  // hexScalars, foldPreeditClears

namespace ruvelo::e2e {

struct ShownProperty {
  std::string key;
  bool separator = false;
  std::string label;
  std::string tooltip;
};

class IbusTestClient {
 public:
  // Connects to the session's IBus with a context of this client name and these capabilities
  // beside preedit, auxiliary text, focus and properties; check connected() before use.
  explicit IbusTestClient(const char* clientName = "ruvelo-e2e", guint capabilities = 0);
  ~IbusTestClient();
  IbusTestClient(const IbusTestClient&) = delete;
  IbusTestClient& operator=(const IbusTestClient&) = delete;

  bool connected() const { return context_ != nullptr; }

  // Focuses the context and selects the engine, waiting for the daemon's reply (which comes once
  // the engine exists, starting its process if needed). Returns an error message or empty.
  std::string focusAndSelect(const std::string& engine);
  void focusIn();
  void focusOut();
  void reset();

  // Presses and releases one key; returns whether the engine kept the press (a press it forwarded
  // back to the client reached the client, like one it did not consume).
  bool press(const std::string& key);
  // Presses each space-separated key in turn.
  void pressAll(const std::string& keys);
  // A key press whose evdev code and state are given as is (release separately).
  bool sendRaw(guint keyval, guint evdevCode, guint state);

  void activateProperty(const std::string& key);

  // Runs the main context until `done` holds or the timeout passes; returns `done()`.
  bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Handles everything already delivered.
  void drain();

  std::vector<std::string>& lines() { return lines_; }
  // Key presses the engine forwarded back to the client.
  int forwarded() const { return forwarded_; }
  // Text committed so far, and the preedit now shown.
  const std::u32string& committed() const { return committed_; }
  const std::u32string& preedit() const { return preedit_; }
  // The engine's last registered properties.
  const std::vector<ShownProperty>& properties() const { return properties_; }
  int propertyRegistrations() const { return propertyRegistrations_; }
  // The auxiliary text now shown (empty when hidden), and every text shown, in order.
  const std::string& auxiliaryText() const { return auxiliaryText_; }
  const std::vector<std::string>& auxiliaryTexts() const { return auxiliaryTexts_; }

 private:
  static void onCommit(IBusInputContext*, IBusText* text, gpointer self);
  static void onPreedit(IBusInputContext*, IBusText* text, guint cursor, gboolean visible,
                        gpointer self);
  static void onForwardKey(IBusInputContext*, guint keyval, guint keycode, guint state,
                           gpointer self);
  static void onDeleteSurrounding(IBusInputContext*, gint offset, guint count, gpointer self);
  static void onRegisterProperties(IBusInputContext*, IBusPropList* list, gpointer self);
  static void onAuxiliaryText(IBusInputContext*, IBusText* text, gboolean visible, gpointer self);
  static void onHideAuxiliaryText(IBusInputContext*, gpointer self);

  IBusBus* bus_ = nullptr;
  IBusInputContext* context_ = nullptr;
  IBusKeymap* keymap_ = nullptr;
  std::vector<std::string> lines_;
  std::string pressing_;  // the key being pressed, for forwarded keys
  int forwarded_ = 0;
  std::u32string committed_;
  std::u32string preedit_;
  std::vector<ShownProperty> properties_;
  int propertyRegistrations_ = 0;
  std::string auxiliaryText_;
  std::vector<std::string> auxiliaryTexts_;
};

}  // namespace ruvelo::e2e
