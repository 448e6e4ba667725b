#include "setup_window.h"

#include <QColor>
#include <QGuiApplication>

namespace ruvelo::setup {

QQuickWindow* createSetupWindow(QQmlApplicationEngine& engine, SetupView& view) {
  QGuiApplication::setQuitOnLastWindowClosed(
      AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
  engine.setInitialProperties({
      {"view", QVariant::fromValue(&view)},
      {"keycapBlue", QColor(kKeycapBlueRed, kKeycapBlueGreen, kKeycapBlueBlue)},
      {"myanmarFont", QString(kMyanmarFontFamily)},
  });
  engine.load(QUrl(QStringLiteral("qrc:/ruvelo/setup/qml/Main.qml")));
  if (engine.rootObjects().isEmpty()) return nullptr;
  return qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
}

}  // namespace ruvelo::setup
