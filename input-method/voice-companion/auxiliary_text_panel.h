#pragma once
// The voice panel without a window: when no display is available, the session's progress is shown
// as the input method's auxiliary text, which the desktop (GNOME Shell, the IBus panel) draws near
// the caret; the companion sends the text to the input method over the voice link.
// The text is the phase's title and subtitle on the first line and the tail of the live preview
// on the second. Shown by orderFront, kept up to date while shown, removed by orderOut.
//
// Threads: main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel_window.h"
#include "voice_state.h"

namespace ruvelo {

// The words shown for a phase.
struct PhaseWording {
  std::string title;
  std::string subtitle;
};
using PhaseWords = std::function<PhaseWording(const Phase&)>;

// Puts the text up (or takes it down, for nullopt) where the user types.
using AuxiliaryTextSink = std::function<void(const std::optional<std::string>&)>;

// At most this many characters of the preview are shown, its head cut off with an ellipsis.
inline constexpr std::size_t kAuxiliaryPreviewLength = 80;

// The auxiliary text for a wording and a preview (either may be empty).
std::string auxiliaryText(const PhaseWording& wording, const std::string& preview);

class AuxiliaryTextPanel final : public PanelWindow {
 public:
  AuxiliaryTextPanel(std::shared_ptr<VoiceState> state, PhaseWords words, AuxiliaryTextSink sink);
  ~AuxiliaryTextPanel() override;
  AuxiliaryTextPanel(const AuxiliaryTextPanel&) = delete;
  AuxiliaryTextPanel& operator=(const AuxiliaryTextPanel&) = delete;

  // There is no screen: the session leaves the "window" where it is.
  PanelSize fittingSize() override { return {}; }
  std::optional<PanelRect> mainScreenArea() override { return std::nullopt; }
  std::vector<PanelRect> screenAreas() override { return {}; }
  void setFrame(const PanelRect&) override {}
  void orderFront() override;
  void orderOut() override;

 private:
  void show();

  std::shared_ptr<VoiceState> state_;
  PhaseWords words_;
  AuxiliaryTextSink sink_;
  VoiceState::ObserverId observer_ = 0;
  bool shown_ = false;
  std::string last_;
};

// A factory for VoiceServices::panel that shows the session through `sink`.
PanelWindowFactory auxiliaryTextPanelFactory(PhaseWords words, AuxiliaryTextSink sink);

}  // namespace ruvelo
