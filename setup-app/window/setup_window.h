#pragma once
// Creates the setup window (title "Ruvelo", 460 wide, as tall as its content) for a SetupView. The
// window's size and its size hints (minimum = maximum) follow the content's height whenever it
// changes, so what the window manager holds is always what is drawn.
// Thread-safety: GUI thread only.

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <memory>

#include "color_scheme.h"
#include "setup_view.h"

namespace ruvelo::setup {

// The window's fixed width.
inline constexpr int kSetupWindowWidth = 460;

// The font that shapes Burmese text in the window.
inline constexpr const char* kMyanmarFontFamily = "Noto Sans Myanmar";

// The window's height for content of that height: all of it, unless the screen's free area
// (without panels and the window's title bar) is shorter, when the window takes that area and the
// content scrolls (a 1366 x 768 laptop under GNOME's top bar).
int setupWindowHeight(const QQuickWindow& window, qreal contentHeight);

// Sizes window to content's implicit height now and whenever it or the screen's free area changes
// (content a child item).
void keepFittingContent(QQuickWindow& window, QQuickItem& content);

// Loads the window into engine and shows it; returns it, or null when the QML could not be loaded. Its colours
// follow `colorScheme` (light when null), also when the scheme changes while it is open; the
// source must outlive the window.
QQuickWindow* createSetupWindow(QQmlApplicationEngine& engine, SetupView& view,
                                std::shared_ptr<ColorSchemeSource> colorScheme = nullptr);

// Closing the last window quits the application (the setup app ends with its window).
struct AppDelegate {
  static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
};

}  // namespace ruvelo::setup
