#pragma once
// Running copies of the input method on Linux: the current user's processes whose program lies in
// a bundle (X.app/Contents/MacOS/program) whose CFBundleIdentifier is the input method's.
// Thread-safety: main thread only.

#include <filesystem>

#include "platform.h"

namespace ruvelo::setup {

class ProcRunningCopies final : public RunningCopies {
 public:
  explicit ProcRunningCopies(std::filesystem::path proc = "/proc") : proc_(std::move(proc)) {}

  std::vector<RunningCopy> running(const std::string& bundleID) const override;
  // SIGTERM; true when the signal was sent.
  bool terminate(const RunningCopy& copy) override;
  // SIGKILL.
  void forceTerminate(const RunningCopy& copy) override;

 private:
  std::filesystem::path proc_;
};

}  // namespace ruvelo::setup
