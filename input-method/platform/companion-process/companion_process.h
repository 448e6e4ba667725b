#pragma once
// CompanionProcessLauncher: the voice companion as a process of its own. A launch makes a socket
// pair, spawns the program (without a shell, with only the standard streams and its end of the
// pair, as file descriptor 3: `PROGRAM --link-fd 3`) and keeps the other end. The child asks the
// kernel to kill it when the input method's thread that started it ends (PR_SET_PDEATHSIG), and
// gives up at once if the input method is already gone, so a companion is never left behind.
// Ending the connection closes the socket and kills the process (SIGKILL: it may be stopped);
// the exited process is reaped by GLib.
//
// The companion sees the input method's environment, without QT_NO_GLIB (it runs its link on
// GLib's main context under Qt).
//
// Threads: main thread only (the thread that runs the default main context).

#include <filesystem>
#include <memory>
#include <string>

#include "companion_launcher.h"

namespace ruvelo {

class CompanionProcessLauncher final : public CompanionLauncher {
 public:
  explicit CompanionProcessLauncher(std::filesystem::path program);

  // Null (and a line on standard error) when the program cannot be started.
  std::unique_ptr<CompanionConnection> launch(CompanionEvents events) override;

  const std::filesystem::path& program() const { return program_; }

 private:
  std::filesystem::path program_;
};

// The file `name` in the folder of the running program.
std::filesystem::path besideThisProgram(const std::string& name);

}  // namespace ruvelo
