/*
 * Starts the voice companion and runs it until its event loop ends. The parsed options supply the
 * socket descriptor; runCompanion checks it and Qt's dispatcher, tries to enter the sandbox, and
 * only then builds the platform that uses the link. Link shutdown and signals end the same Qt
 * loop, whose exit code becomes the return value. A sandbox that cannot be installed or an
 * Info.plist that cannot be parsed is reported, and start-up goes on.
 */
#include "companion_program.h"

#include <glib-unix.h>
#include <sys/stat.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "bundle.h"
#include "companion_platform.h"
#include "no_network_sandbox.h"

namespace ruvelo::companion {
namespace {

// A program outside a bundle and a bundle whose Info.plist is malformed both come back as nullopt,
// so the platform gets a null bundle either way.
std::optional<DirectoryBundle> mainBundle() {
  try {
    return DirectoryBundle::main();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "RuveloVoice: ignoring the bundle's Info.plist: %s\n", error.what());
    return std::nullopt;
  }
}

// GLib calls this from the main loop, not in signal context, so calling Qt is allowed. Keeping the
// source installed leaves its id valid for the g_source_remove after the loop.
gboolean quitOnSignal(gpointer /*data*/) {
  QCoreApplication::quit();
  return G_SOURCE_CONTINUE;
}

bool isSocket(int descriptor) {
  struct stat status {};
  return fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode);
}

// Installs the sandbox; says so on standard error when the process has to run without it.
void enterSandbox() {
  const sandbox::SandboxOutcome outcome = sandbox::installNoNetworkSandbox();
  switch (outcome.result) {
    case sandbox::SandboxResult::installed:
      return;
    case sandbox::SandboxResult::unsupported:
      std::fprintf(stderr,
                   "RuveloVoice: this kernel cannot filter system calls (%s); voice typing runs "
                   "without its no-network sandbox.\n",
                   outcome.detail.c_str());
      return;
    case sandbox::SandboxResult::failed:
      std::fprintf(stderr,
                   "RuveloVoice: the no-network sandbox could not be installed (%s); voice typing "
                   "runs without it.\n",
                   outcome.detail.c_str());
      return;
  }
}

}  // namespace

CompanionOptions CompanionOptions::parse(int argc, char** argv) {
  CompanionOptions options;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--link-fd") != 0) continue;
    char* end = nullptr;
    const long value = std::strtol(argv[i + 1], &end, 10);
    // The whole argument must be a number: "3" gives 3, while "3x" stops at the x and leaves the
    // earlier value, -1 at first. With repeated options the last valid one wins.
    if (end != argv[i + 1] && *end == '\0' && value >= 0 && value < 65536) {
      options.linkDescriptor = static_cast<int>(value);
    }
  }
  return options;
}

bool usesGlibEventDispatcher() {
  const QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
  return dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
}

int runCompanion(QCoreApplication& application, const CompanionOptions& options) {
  if (options.linkDescriptor < 0 || !isSocket(options.linkDescriptor)) {
    std::fputs(
        "RuveloVoice: this is the voice companion of the Ruvelo input method, which starts it "
        "(--link-fd N names its socket); it is not started by hand.\n",
        stderr);
    return 2;
  }
  if (!usesGlibEventDispatcher()) {
    std::fputs(
        "RuveloVoice: Qt is not using its GLib event dispatcher (is QT_NO_GLIB set?), so the input "
        "method would never be heard. Unset QT_NO_GLIB.\n",
        stderr);
    return 1;
  }
  // The display connection exists (the application made it); no model is loaded before this.
  enterSandbox();
  const guint termSource = g_unix_signal_add(SIGTERM, quitOnSignal, nullptr);
  const guint intSource = g_unix_signal_add(SIGINT, quitOnSignal, nullptr);
  int status = 0;
  {
    // This scope destroys the platform before the bundle it was given, and both before the signal
    // sources are removed.
    const std::optional<DirectoryBundle> bundle = mainBundle();
    CompanionPlatform platform(bundle ? &*bundle : nullptr, options.linkDescriptor, options.windows,
                               [](int code) { QCoreApplication::exit(code); });
    status = application.exec();
  }
  g_source_remove(termSource);
  g_source_remove(intSource);
  return status;
}

}  // namespace ruvelo::companion
