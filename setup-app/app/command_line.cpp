#include "command_line.h"

#include <string>

#include "setup_actions.h"

namespace ruvelo::setup {

Command parseCommand(int argc, const char* const* argv) {
  if (argc == 0) return Command::window;
  if (argc > 1) return Command::usage;
  const std::string_view argument = argv[0];
  if (argument == "--install") return Command::install;
  if (argument == "--uninstall") return Command::uninstall;
  if (argument == "--status") return Command::status;
  return Command::usage;
}

int runCommand(Command command, const Installer& installer, std::ostream& out, std::ostream& err) {
  auto json = [](bool value) { return value ? "true" : "false"; };
  switch (command) {
    case Command::install:
    case Command::uninstall: {
      ActionOutcome outcome =
          command == Command::install ? runInstall(installer) : runUninstall(installer);
      out << outcome.message << '\n';
      return outcome.succeeded ? 0 : 1;
    }
    case Command::status:
      out << "{\"installed\": " << json(installer.isInstalled())
          << ", \"upToDate\": " << json(installer.isUpToDate())
          << ", \"enabled\": " << json(installer.isEnabled()) << "}\n";
      return 0;
    case Command::window:
    case Command::usage:
      break;
  }
  err << "usage: Ruvelo [--install | --uninstall | --status]\n";
  return 2;
}

}  // namespace ruvelo::setup
