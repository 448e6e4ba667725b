#include "proc_running_copies.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <system_error>

#include "bundle.h"
#include "disk_bundles.h"

namespace ruvelo::setup {
namespace {

namespace fs = std::filesystem;

bool isNumber(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::vector<RunningCopy> ProcRunningCopies::running(const std::string& bundleID) const {
  std::vector<RunningCopy> copies;
  const uid_t me = ::getuid();
  const long self = static_cast<long>(::getpid());
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(proc_, error)) {
    const std::string name = entry.path().filename().string();
    if (!isNumber(name)) continue;
    const long pid = std::stol(name);
    if (pid == self) continue;
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != me) continue;
    std::error_code linkError;
    std::string program = fs::read_symlink(entry.path() / "exe", linkError).string();
    if (linkError) continue;
    // A program replaced or removed since it started is shown with this suffix.
    constexpr std::string_view kDeleted = " (deleted)";
    if (program.ends_with(kDeleted)) program.resize(program.size() - kDeleted.size());
    if (program.find("/Contents/MacOS/") == std::string::npos) continue;
    std::optional<DirectoryBundle> bundle;
    try {
      bundle = DirectoryBundle::containing(program);
    } catch (const PlistError&) {
      continue;
    }
    if (bundle && bundle->identifier() == bundleID) copies.push_back({pid});
  }
  return copies;
}

// kill() with 0 or a negative pid signals whole process groups; only ever signal one process.
bool ProcRunningCopies::terminate(const RunningCopy& copy) {
  return copy.pid > 0 && ::kill(static_cast<pid_t>(copy.pid), SIGTERM) == 0;
}

void ProcRunningCopies::forceTerminate(const RunningCopy& copy) {
  if (copy.pid > 0) ::kill(static_cast<pid_t>(copy.pid), SIGKILL);
}

}  // namespace ruvelo::setup
