#include "setup_window.h"

#include <QColor>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QScreen>
#include <QtMath>

#include "qml_palette.h"

namespace ruvelo::setup {
namespace {

// Qt's largest window size ((1 << 24) - 1, as QWIDGETSIZE_MAX), the maximum of an unbounded window.
constexpr int kUnboundedSize = (1 << 24) - 1;

// The title bar's height before the window manager has framed the window.
constexpr int kTitleBarAllowance = 40;
// Below this the screen is not taken into account (a screen being set up reports nothing useful).
constexpr int kShortestRoom = 240;

// Gives the window the content's height, with minimum = maximum = that size so that the window
// manager offers no resizing. The allowed range is opened first: were the new minimum set while
// the old maximum still held, Qt would shrink the window back to that maximum.
void fitToContent(QQuickWindow& window, const QQuickItem& content) {
  const QSize size(kSetupWindowWidth, setupWindowHeight(window, content.implicitHeight()));
  if (size.height() <= 0) return;
  if (window.size() == size && window.minimumSize() == size && window.maximumSize() == size) {
    return;
  }
  window.setMaximumSize(QSize(kUnboundedSize, kUnboundedSize));
  window.setMinimumSize(size);
  window.setMaximumSize(size);
  window.resize(size);
}

}  // namespace

int setupWindowHeight(const QQuickWindow& window, qreal contentHeight) {
  const int wanted = qCeil(contentHeight);
  const QScreen* screen = window.screen();
  if (screen == nullptr) return wanted;
  const QMargins frame = window.frameMargins();
  const int frameHeight = frame.top() + frame.bottom() > 0 ? frame.top() + frame.bottom()
                                                           : kTitleBarAllowance;
  const int room = screen->availableGeometry().height() - frameHeight;
  return room >= kShortestRoom && wanted > room ? room : wanted;
}

void keepFittingContent(QQuickWindow& window, QQuickItem& content) {
  fitToContent(window, content);
  auto refit = [window = QPointer<QQuickWindow>(&window), content = QPointer<QQuickItem>(&content)] {
    if (window && content) fitToContent(*window, *content);
  };
  QObject::connect(&content, &QQuickItem::implicitHeightChanged, &window, refit);
  // The free area changes with the screen and its panels.
  QObject::connect(&window, &QWindow::screenChanged, &window, [&window, refit](QScreen* screen) {
    if (screen != nullptr) {
      QObject::connect(screen, &QScreen::availableGeometryChanged, &window, refit);
    }
    refit();
  });
  if (QScreen* screen = window.screen()) {
    QObject::connect(screen, &QScreen::availableGeometryChanged, &window, refit);
  }
  // Only a showing needs it: QWindow's destructor hides the window, and the object is no longer a
  // QQuickWindow by then.
  QObject::connect(&window, &QWindow::visibleChanged, &window, [refit](bool visible) {
    if (visible) refit();
  });
}

QQuickWindow* createSetupWindow(QQmlApplicationEngine& engine, SetupView& view,
                                std::shared_ptr<ColorSchemeSource> colorScheme) {
  // The source keeps the watcher, so the watcher does not keep the source.
  auto theme = [source = colorScheme.get()] {
    const ColorScheme scheme = source ? source->current() : ColorScheme::light;
    return appearance::qmlPalette(appearance::Window::setup, scheme);
  };
  QGuiApplication::setQuitOnLastWindowClosed(
      AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
  engine.setInitialProperties({
      {"view", QVariant::fromValue(&view)},
      {"keycapBlue", QColor(kKeycapBlueRed, kKeycapBlueGreen, kKeycapBlueBlue)},
      {"myanmarFont", QString(kMyanmarFontFamily)},
      {"theme", theme()},
  });
  engine.load(QUrl(QStringLiteral("qrc:/ruvelo/setup/qml/Main.qml")));
  if (engine.rootObjects().isEmpty()) return nullptr;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
  if (window == nullptr) return nullptr;
  if (auto* content = window->findChild<QQuickItem*>(QStringLiteral("content"))) {
    keepFittingContent(*window, *content);
  }
  if (colorScheme) {
    colorScheme->watch([window = QPointer<QQuickWindow>(window), theme] {
      if (window) window->setProperty("theme", theme());
    });
  }
  window->show();
  return window;
}

}  // namespace ruvelo::setup
