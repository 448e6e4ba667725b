#pragma once
// VoicePanelModel: the voice panel's view of a VoiceState, for the Qt Quick VoicePanel. It follows
// the state through its observer and tells QML which properties changed; it turns the phase into
// the panel's title, subtitle and trailing control, lays the preview text out (elided at the head
// to at most six lines) and runs the panel's `done` and `close` actions for its buttons.
//
// Threads: GUI (main) thread only, like the VoiceState it observes.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <memory>

#include "head_elide.h"
#include "panel_window.h"
#include "user_texts.h"
#include "voice_state.h"

namespace ruvelo::panel {

// The accent colour, sRGB (47, 91, 234), opaque.
inline const QColor kKeycapBlue = QColor::fromRgbF(47.0f / 255, 91.0f / 255, 234.0f / 255);

// The panel's fixed sizes, in points (device-independent pixels).
inline constexpr double kPanelWidth = 420;
inline constexpr double kHeaderHeight = 64;
inline constexpr double kTextPaddingX = 16;
inline constexpr double kTextPaddingY = 12;
inline constexpr double kTextWidth = kPanelWidth - 2 * kTextPaddingX;
inline constexpr int kTextPixelSize = 17;
inline constexpr double kLineSpacing = 4;
inline constexpr int kMaxTextLines = 6;

// The font families of the panel's texts: Latin from Noto Sans, Burmese from Noto Sans Myanmar
// (a Unicode font; Zawgyi-encoded fonts would draw Unicode Burmese wrongly).
inline constexpr const char* kLatinFontFamily = "Noto Sans";
inline constexpr const char* kMyanmarFontFamily = "Noto Sans Myanmar";

// Makes the application's default font use the panel's families, keeping its size. Done once per
// process; later calls do nothing.
void usePanelFonts();

// What the panel shows for a phase; the subtitles in the platform's words.
struct PhaseTexts {
  QString title;
  QString subtitle;
  QString trailing;  // "done", "spinner" or "none"
};
PhaseTexts phaseTexts(const Phase& phase, const UserTexts& texts);

class VoicePanelModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)
  Q_PROPERTY(QString title READ title NOTIFY phaseChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY phaseChanged)
  Q_PROPERTY(QString trailing READ trailing NOTIFY phaseChanged)
  Q_PROPERTY(double level READ level NOTIFY levelChanged)
  Q_PROPERTY(bool showsText READ showsText NOTIFY showsTextChanged)
  Q_PROPERTY(double textOpacity READ textOpacity NOTIFY phaseChanged)
  Q_PROPERTY(QString text READ text NOTIFY textChanged)
  Q_PROPERTY(double textLineHeight READ textLineHeight NOTIFY textChanged)
  Q_PROPERTY(int textLineCount READ textLineCount NOTIFY textChanged)
  Q_PROPERTY(QFont textFont READ textFont CONSTANT)
  Q_PROPERTY(QColor keycapBlue READ keycapBlue CONSTANT)

 public:
  VoicePanelModel(std::shared_ptr<VoiceState> state, PanelActions actions, UserTexts texts,
                  QObject* parent = nullptr);
  ~VoicePanelModel() override;

  QString phaseName() const;
  QString title() const { return texts_.title; }
  QString subtitle() const { return texts_.subtitle; }
  QString trailing() const { return texts_.trailing; }
  // The level as a double, 0 to 1.
  double level() const { return static_cast<double>(state_->level()); }
  // The text section is shown for a non-empty text in any phase but idle.
  bool showsText() const;
  // 0.6 while writing, 1 otherwise.
  double textOpacity() const;
  // The preview text as drawn: elided at the head to at most six lines of textFont at kTextWidth,
  // its lines joined with '\n' (the Text item that draws it must not wrap it again).
  QString text() const { return drawn_; }
  // The distance from one line of the preview to the next: its tallest line plus the spacing.
  double textLineHeight() const { return elided_.lineHeight + kLineSpacing; }
  int textLineCount() const { return elided_.lineCount; }
  QFont textFont() const { return textFont_; }
  QColor keycapBlue() const { return kKeycapBlue; }

  // text in lines that keep Burmese syllables whole (burmeseLines), for the subtitle.
  Q_INVOKABLE QString inLines(const QString& text, const QFont& font, double width) const {
    return burmeseLines(text, font, width);
  }

  // The buttons.
  Q_INVOKABLE void done();
  Q_INVOKABLE void close();

 signals:
  void phaseChanged();
  void levelChanged();
  void textChanged();
  void showsTextChanged();

 private:
  void onStateChanged(VoiceState::Property property);
  void layOutText();

  std::shared_ptr<VoiceState> state_;
  PanelActions actions_;
  UserTexts userTexts_;
  VoiceState::ObserverId observer_ = 0;
  QFont textFont_;
  PhaseTexts texts_;
  ElidedText elided_;
  QString drawn_;
  bool showsText_ = false;
};

}  // namespace ruvelo::panel
