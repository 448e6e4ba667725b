#pragma once
// The keyboard layout window: a frameless tool window that stays on top and never takes keyboard
// focus, so the user keeps typing in their application while looking at it. It is dragged by its
// background and closed with its close button, which only hides it.
//
// Its colours follow the desktop's colour scheme: read at every showing, and changed while it
// shows when the desktop changes scheme.
//
// It first opens at the bottom centre of the screen, away from the text being typed, which is
// usually higher up. Where the user drags it is remembered in a small file (by default
// $XDG_STATE_HOME/ruvelo/layout-window-place, two numbers), and the window opens there again as
// long as it is on a screen; a file that cannot be read is ignored.
//
// Threads: GUI (main) thread only, after the QGuiApplication exists.

#include <QImage>
#include <QPoint>
#include <QQuickView>
#include <QRect>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>

#include "color_scheme.h"
#include "desktop_color_scheme.h"
#include "layout_view_model.h"

namespace ruvelo::layout {

// The file that remembers where the user put the window.
std::filesystem::path defaultLayoutPlaceFile();

// The place remembered in a file's text ("X Y"), nullopt when it holds no such place.
std::optional<QPoint> parseLayoutPlace(const std::string& text);

// Where a window of size first opens on a screen's available area: centred, near the bottom.
QPoint bottomCentre(const QRect& available, const QSize& size);

class LayoutWindow {
 public:
  // placeFile: where the window's place is remembered; empty remembers nothing.
  explicit LayoutWindow(std::shared_ptr<ColorSchemeSource> colorScheme = desktopColorScheme(),
                        std::filesystem::path placeFile = defaultLayoutPlaceFile());
  ~LayoutWindow();
  LayoutWindow(const LayoutWindow&) = delete;
  LayoutWindow& operator=(const LayoutWindow&) = delete;

  // Shows the window without activating it, or raises it when it is already shown.
  void show();
  void hide();
  bool isVisible() const;

  QQuickView& window() { return *view_; }
  LayoutViewModel& model() { return *model_; }

 private:
  // The remembered place when it is on a screen, else the bottom centre of the pointer's screen.
  QPoint openingPlace() const;
  void rememberPlace();

  std::shared_ptr<ColorSchemeSource> colorScheme_;
  std::filesystem::path placeFile_;
  // The place the window was last put at by this program, which is not the user's choice.
  std::optional<QPoint> placedAt_;
  QTimer rememberSoon_;
  std::unique_ptr<LayoutViewModel> model_;
  std::unique_ptr<QQuickView> view_;
};

// Renders the window's contents to an image without showing it on a screen; needs a
// QGuiApplication (the offscreen platform will do).
QImage renderLayoutImage(bool shifted, bool dark);

}  // namespace ruvelo::layout
