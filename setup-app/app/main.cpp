// The setup app `Ruvelo`: opens the setup window, or with --install, --uninstall or --status works
// without one. It must run from inside Ruvelo.app, whose Info.plist and carried RuveloInput.app it
// uses.
#include <pwd.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

#include "bundle.h"
#include "catalogue.h"
#include "command_line.h"
#include "desktop_color_scheme.h"
#include "disk_bundles.h"
#include "fcitx5_input_source_registry.h"
#include "gettext_translator.h"
#include "ibus_locations.h"
#include "install_state_watch.h"
#include "installer.h"
#include "layout_window.h"
#include "linux_desktop.h"
#include "linux_texts.h"
#include "local_file_system.h"
#include "proc_running_copies.h"
#include "registry_module.h"
#include "session_framework_probe.h"
#include "qt_platform_choice.h"
#include "session_instance.h"
#include "setup_view.h"
#include "setup_window.h"
#include "system_keyboard_layout.h"
#include "window_activation.h"

namespace {

std::filesystem::path homeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = ::getpwuid(::getuid())) return entry->pw_dir;
  return {};
}

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Shows the window again in front, for a later start of the setup app (startupID: that start's
// startup-notification id, maybe empty), with its state read afresh.
void bringToFront(QQuickWindow& window, ruvelo::setup::SetupView& view,
                  const std::string& startupID) {
  view.refresh();
  window.show();
  window.raise();
  if (QGuiApplication::platformName() == QLatin1String("xcb") &&
      ruvelo::display::activateX11Window(environmentValue("DISPLAY"),
                                         static_cast<std::uint32_t>(window.winId()), startupID)) {
    return;
  }
  window.requestActivate();
}

// The registry of the framework that serves Ruvelo, the folders whose changes the window follows
// (besides the install folder) and the framework daemon's name on the session bus, whose owner
// coming or going (a restart, or a first start after the window opened) the window follows too.
struct FrameworkRegistry {
  std::unique_ptr<ruvelo::setup::InputSourceRegistry> registry;
  std::vector<std::filesystem::path> watched;
  std::string busName;
};

FrameworkRegistry registryFor(ruvelo::setup::Framework framework,
                              const std::filesystem::path& appBundle) {
  using namespace ruvelo::setup;
  if (framework == Framework::fcitx5) {
    // fcitx5 names a layout with its variant as "de-neo".
    std::string layout = systemKeyboardLayouts().front();
    std::replace(layout.begin(), layout.end(), '+', '-');
    auto registry =
        std::make_unique<Fcitx5InputSourceRegistry>(Fcitx5Locations::forCurrentUser(), layout);
    const Fcitx5Locations& locations = registry->locations();
    std::vector<std::filesystem::path> watched = {locations.userData / "inputmethod",
                                                  locations.systemData / "inputmethod",
                                                  locations.profile.parent_path()};
    return {std::move(registry), std::move(watched), "org.fcitx.Fcitx5"};
  }
  const IBusLocations locations = IBusLocations::forCurrentUser();
  std::vector<std::filesystem::path> watched = {locations.userComponents,
                                                locations.systemComponents};
  std::string problem;
  std::unique_ptr<InputSourceRegistry> registry = loadIBusRegistry(appBundle, problem);
  if (!registry) {
    std::cerr << "Ruvelo: " << problem << '\n';
    registry = std::make_unique<UnavailableRegistry>(ruvelo::translated(
        "Ruvelo cannot type through IBus yet: its IBus part is not installed. Install the "
        "ibus-ruvelo package (sudo apt install ibus-ruvelo)."));
  }
  return {std::move(registry), std::move(watched), "org.freedesktop.IBus"};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ruvelo::setup;
  // Every text, in the window and on the command line, in the desktop's language.
  ruvelo::useDesktopLanguage();
  const Command command = parseCommand(argc - 1, argv + 1);
  if (command == Command::help) {
    std::cout << kSetupHelp;
    return 0;
  }

  std::optional<ruvelo::DirectoryBundle> bundle;
  try {
    bundle = ruvelo::DirectoryBundle::main();
  } catch (const ruvelo::PlistError& error) {
    std::cerr << "Ruvelo: " << error.what() << '\n';
    return 1;
  }
  if (!bundle) {
    std::cerr << "Ruvelo: run this program from inside Ruvelo.app (Contents/MacOS/Ruvelo).\n";
    return 1;
  }

  const std::filesystem::path home = homeFolder();
  const Framework framework =
      chooseFramework(SessionFrameworkProbe(IMConfigFiles::forCurrentUser(home)).evidence());
  const ruvelo::UserTexts texts = ruvelo::linuxUserTexts(framework == Framework::fcitx5);
  LocalFileSystem files(texts);
  DiskBundles bundles;
  FrameworkRegistry frameworkRegistry = registryFor(framework, bundle->root());
  InputSourceRegistry& registry = *frameworkRegistry.registry;
  ProcRunningCopies running;
  LinuxDesktop desktop({}, framework == Framework::fcitx5);
  // Installed under the XDG data home; earlier versions installed into ~/Library/Input Methods.
  const Installer installer(InstallerContext{
      .home = home,
      .appBundle = bundle->root(),
      .appInfo = bundle->info(),
      .files = files,
      .bundles = bundles,
      .registry = registry,
      .running = running,
      .desktop = desktop,
      .texts = texts,
      .installFolder = userInstallFolder(),
      .formerInstallFolder = home / "Library" / "Input Methods",
      .traces = userTraceFolders(),
      .appManagedBySystem = isManagedBySystem(bundle->root()),
      .framework = framework,
  });

  // Lets the input method find the setup app by its bundle identifier. An installed package's
  // entry already does; one this app wrote before the package came would hide it (the application
  // grid would start this copy), so it goes.
  if (systemProvidesSetupApp()) {
    unregisterSetupApp(userApplicationsFolder());
  } else {
    if (std::string problem = registerSetupApp(bundle->root() / "Contents" / "MacOS" / "Ruvelo",
                                               userApplicationsFolder());
        !problem.empty()) {
      std::cerr << "Ruvelo: " << problem << '\n';
    }
  }

  if (command != Command::window) return runCommand(command, installer, std::cout, std::cerr);

  // One setup window per user session: a later start shows the open one and ends.
  SessionInstance instance;
  QQuickWindow* window = nullptr;
  std::function<void(const std::string&)> showAgain;
  if (instance.claim([&showAgain](const std::string& startupID) {
        if (showAgain) showAgain(startupID);
      }) == SessionInstance::Role::other &&
      instance.activateFirst(environmentValue("DESKTOP_STARTUP_ID"))) {
    return 0;
  }

  // X11 when an X display answers (Xwayland in Wayland sessions), the user's QT_QPA_PLATFORM when
  // set; Qt would abort without a usable platform.
  using namespace ruvelo::display;
  const QtPlatformChoice choice =
      chooseQtPlatform(DisplayEnvironment::fromProcess(), canConnectToX);
  if (!choice.windows) {
    std::cerr << "Ruvelo: the setup window needs a display, and none answers (is DISPLAY set?). "
                 "Without one, use --install, --uninstall or --status.\n";
    return 1;
  }
  QtArguments arguments(argc, argv, choice);
  QGuiApplication app(arguments.argc(), arguments.argv());
  ruvelo::useGettextForQt();
  // One name whichever link started the program: the window's class (WM_CLASS "Ruvelo", which the
  // desktop entry's StartupWMClass names) and the desktop entry it belongs to.
  QGuiApplication::setApplicationName("Ruvelo");
  QGuiApplication::setApplicationDisplayName("Ruvelo");
  QGuiApplication::setDesktopFileName("com.ruvelo.mac");
  SetupView view(installer, desktop, SetupView::productPageFrom(bundle->info()));
  // The input method's choice, from the files alone: whether the model loads is told in the voice
  // panel when it is first used.
  const ruvelo::ModelFolders modelFolders{ruvelo::userModelFolder(), bundle->root()};
  view.setVoiceModel(ruvelo::chooseModelFolder(modelFolders, ruvelo::LocalModelFolderFiles()),
                     modelFolders);
  // The keyboard layout window, made when first asked for.
  std::unique_ptr<ruvelo::layout::LayoutWindow> layoutWindow;
  QObject::connect(&view, &SetupView::keyboardLayoutRequested, [&layoutWindow] {
    if (!layoutWindow) layoutWindow = std::make_unique<ruvelo::layout::LayoutWindow>();
    layoutWindow->show();
  });
  // The window follows the desktop's light or dark scheme.
  const std::shared_ptr<ruvelo::ColorSchemeSource> colorScheme = ruvelo::desktopColorScheme();
  // The window shows what another program's install or removal changed.
  std::vector<std::filesystem::path> watched = frameworkRegistry.watched;
  watched.insert(watched.begin(), userInstallFolder());
  InstallStateWatch watch(watched, {frameworkRegistry.busName});
  view.follow(watch);
  QQmlApplicationEngine engine;
  window = createSetupWindow(engine, view, colorScheme);
  if (window == nullptr) {
    std::cerr << "Ruvelo: the setup window could not be loaded.\n";
    return 1;
  }
  showAgain = [window, &view](const std::string& startupID) {
    bringToFront(*window, view, startupID);
  };
  const int status = QGuiApplication::exec();
  showAgain = nullptr;
  layoutWindow.reset();
  return status;
}
