// RuveloVoice: the voice companion of the input method. RuveloInput starts it with its end of a
// socket pair as `--link-fd 3`; it is not meant to be run by hand.
//
// Qt aborts when its platform cannot start, so the platform is chosen before Qt starts: X11 when
// an X display answers (in Wayland sessions that is Xwayland, where the voice panel can place
// itself and never takes focus), the user's own QT_QPA_PLATFORM when set, and otherwise no windows
// at all: a QCoreApplication, with voice typing shown as the input method's auxiliary text.

#include <signal.h>
#include <sys/prctl.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>

#include "catalogue.h"
#include "companion_program.h"
#include "gettext_translator.h"
#include "qt_platform_choice.h"

int main(int argc, char** argv) {
  using namespace ruvelo;
  // Set by the input method before this program started, and kept across exec; asked again so
  // that the promise does not depend on the starter.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The panel's and the layout window's texts in the desktop's language.
  useDesktopLanguage();
  companion::CompanionOptions options = companion::CompanionOptions::parse(argc, argv);
  const display::QtPlatformChoice choice =
      display::chooseQtPlatform(display::DisplayEnvironment::fromProcess(), display::canConnectToX);
  display::QtArguments arguments(argc, argv, choice);
  options.windows = choice.windows;
  if (!choice.windows) {
    QCoreApplication application(arguments.argc(), arguments.argv());
    useGettextForQt();
    return companion::runCompanion(application, options);
  }
  QGuiApplication application(arguments.argc(), arguments.argv());
  useGettextForQt();
  // Hiding the panel or the layout window must not end the process.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // The panel and the layout window are small cards: Qt Quick's software renderer draws them
  // without starting OpenGL, which costs seconds at the first showing (driver, shaders) and tens
  // of megabytes. A renderer the user chose is kept.
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") &&
      qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }
  return companion::runCompanion(application, options);
}
