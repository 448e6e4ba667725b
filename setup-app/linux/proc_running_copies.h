#pragma once
// Running copies of the input method on Linux: the current user's processes whose program lies in
// a bundle (X.app/Contents/MacOS/program) whose CFBundleIdentifier is the input method's, and that
// belong to the same D-Bus session bus as the setup app, so that another login's keyboard is never
// stopped. A process whose environment cannot be read counts as this session's; when the setup app
// itself has no session bus, every copy of this user counts. A bundle whose Info.plist cannot be
// read (not a regular file, too large, malformed) is passed over.
// Thread-safety: main thread only.

#include <filesystem>
#include <optional>
#include <string>

#include "platform.h"

namespace ruvelo::setup {

class ProcRunningCopies final : public RunningCopies {
 public:
  // sessionBus: DBUS_SESSION_BUS_ADDRESS of this session (nullopt: none).
  explicit ProcRunningCopies(std::filesystem::path proc = "/proc",
                             std::optional<std::string> sessionBus = currentSessionBus())
      : proc_(std::move(proc)), sessionBus_(std::move(sessionBus)) {}

  std::vector<RunningCopy> running(const std::string& bundleID) const override;
  // SIGTERM; true when the signal was sent.
  bool terminate(const RunningCopy& copy) override;
  // SIGKILL.
  void forceTerminate(const RunningCopy& copy) override;

  // This process's DBUS_SESSION_BUS_ADDRESS, nullopt when unset.
  static std::optional<std::string> currentSessionBus();

 private:
  bool sameSession(const std::filesystem::path& process) const;

  std::filesystem::path proc_;
  std::optional<std::string> sessionBus_;
};

}  // namespace ruvelo::setup
