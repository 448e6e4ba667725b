#pragma once
// The setup program's command-line mode for scripted installs: --install and --uninstall run the
// window's actions and print the message the window would show (on standard error when Ruvelo is
// installed but cannot type yet); --status prints one JSON object.
// Thread-safety: main thread only.

#include <optional>
#include <ostream>
#include <string_view>

#include "installer.h"

namespace ruvelo::setup {

enum class Command { window, install, uninstall, status, help, usage };

// The command named by the arguments (program name excluded); usage for anything else.
Command parseCommand(int argc, const char* const* argv);

// What --help prints on standard output.
extern const std::string_view kSetupHelp;

// Runs a non-window command, printing to out (messages, JSON) or err (usage); returns the exit
// status: 0 on success, 1 when the action failed, 2 for a usage error.
int runCommand(Command command, const Installer& installer, std::ostream& out, std::ostream& err);

}  // namespace ruvelo::setup
