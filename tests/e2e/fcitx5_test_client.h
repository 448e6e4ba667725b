#pragma once
// A small fcitx5 client for the end-to-end tests: one input context made through fcitx5's D-Bus
// input-method interface (org.fcitx.Fcitx.InputMethod1 / InputContext1, the interface fcitx5's GTK
// and Qt modules use), with the capabilities of the client it stands in for. It sends key presses
// the way a keyboard does (modifier keys pressed first, then the key, releases afterwards; X key
// codes and the US keyboard's key symbols) and records what the input method does as lines in the
// format of `ruvelo-cli type --trace`:
//   "marked HEX..."  a preedit update, in the client or in the input panel ("marked" alone when it
//                    clears the preedit)
//   "insert HEX..."  a commit
//   "pass KEY"       a key press fcitx5 did not filter, or forwarded back to the client (KEY as
//                    given)
// Keys are given like ruvelo-cli's: "[mod+]...CODE", CODE a macOS virtual key code, mod one of
// shift caps ctrl opt cmd fn.
//
// Thread: the thread that runs the default GLib main context.

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ruvelo::e2e {

// fcitx5's capability bits (fcitx::CapabilityFlag) that the clients below set.
namespace FcitxCapability {
inline constexpr std::uint64_t kPreedit = 1ull << 1;
inline constexpr std::uint64_t kFormattedPreedit = 1ull << 4;
inline constexpr std::uint64_t kClientUnfocusCommit = 1ull << 5;
inline constexpr std::uint64_t kSurroundingText = 1ull << 6;
inline constexpr std::uint64_t kKeyEventOrderFix = 1ull << 37;
inline constexpr std::uint64_t kClientSideInputPanel = 1ull << 39;
}  // namespace FcitxCapability

// The capabilities of fcitx5's own clients, as their modules set them.
std::uint64_t gtk3Capabilities();  // GTK 3's module: preedit, key order fix, no unfocus commit
std::uint64_t qtCapabilities();    // Qt's module: also commits its own preedit on focus changes
std::uint64_t gtk4Capabilities();  // GTK 4's module: preedit, no key order fix
std::uint64_t panelCapabilities();  // a client without preedit: the panel shows the syllable

class FcitxTestClient {
 public:
  // Connects to the session's fcitx5 and makes an input context; check connected() before use.
  explicit FcitxTestClient(std::uint64_t capabilities);
  ~FcitxTestClient();
  FcitxTestClient(const FcitxTestClient&) = delete;
  FcitxTestClient& operator=(const FcitxTestClient&) = delete;

  bool connected() const { return path_.size() > 0; }
  const std::string& error() const { return error_; }

  // Focus and reset as the client's module sends them. A client that commits its own preedit
  // (ClientUnfocusCommit: Qt) does so first, as Qt does; every other module takes its preedit down
  // on focus out without a commit (fcitx5 commits it) and leaves it alone on reset.
  void focusIn();
  void focusOut();
  void reset();
  // Switches this input context's input method, as the trigger key or the tray menu does.
  void switchInputMethod(const std::string& uniqueName);

  // Presses and releases one key; returns whether fcitx5 kept the press (a press it forwarded back
  // reached the client, like one it did not filter).
  bool press(const std::string& key);
  void pressAll(const std::string& keys);
  // The client types a key fcitx5 passed on (a test stands in for the application).
  void commitTyped(const std::u32string& text) { committed_ += text; }
  // A key press or release with X key code and state as given.
  bool sendRaw(std::uint32_t keysym, std::uint32_t xKeyCode, std::uint32_t state, bool release);

  // Runs the main context until `done` holds or the timeout passes; returns `done()`.
  bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  void drain();
  // A call fcitx5 answers after everything it sent before: its signals have arrived afterwards.
  void roundTrip();

  std::vector<std::string>& lines() { return lines_; }
  const std::u32string& committed() const { return committed_; }
  const std::u32string& preedit() const { return preedit_; }
  // The input method's name fcitx5 reported on focus (CurrentIM), and the auxiliary text shown.
  const std::string& currentInputMethod() const { return currentIM_; }
  const std::string& auxiliaryText() const { return auxiliaryText_; }
  const std::vector<std::string>& auxiliaryTexts() const { return auxiliaryTexts_; }

 private:
  static void onSignal(GDBusConnection*, const gchar* sender, const gchar* path,
                       const gchar* interface, const gchar* signal, GVariant* parameters,
                       gpointer self);
  void call(const char* method, GVariant* parameters);
  void showPreedit(std::u32string text);
  void commitOwnPreedit();

  GDBusConnection* bus_ = nullptr;
  std::string path_;
  std::uint64_t capabilities_ = 0;
  std::string error_;
  guint subscription_ = 0;
  std::vector<std::string> lines_;
  std::string pressing_;
  int forwarded_ = 0;
  std::u32string committed_;
  std::u32string preedit_;
  std::string currentIM_;
  bool panelPreeditShown_ = false;
  std::string auxiliaryText_;
  std::vector<std::string> auxiliaryTexts_;
};

}  // namespace ruvelo::e2e
