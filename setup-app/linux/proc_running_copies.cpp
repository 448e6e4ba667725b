#include "proc_running_copies.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

#include "bundle.h"
#include "disk_bundles.h"

namespace ruvelo::setup {
namespace {

namespace fs = std::filesystem;

bool isNumber(std::string_view text) {
  return !text.empty() && text.size() < 12 &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The value of name in a /proc/PID/environ file (NUL-separated NAME=value entries): "" when the
// variable is absent, nullopt when the file cannot be read.
std::optional<std::string> environmentValue(const fs::path& environ, std::string_view name) {
  std::ifstream in(environ, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string prefix = std::string(name) + "=";
  std::string entry;
  bool readAny = false;
  while (std::getline(in, entry, '\0')) {
    readAny = true;
    if (entry.starts_with(prefix)) return entry.substr(prefix.size());
  }
  // Reading another user's or a non-dumpable process's environment fails at the first read.
  if (!readAny && in.bad()) return std::nullopt;
  return std::string();
}

}  // namespace

std::optional<std::string> ProcRunningCopies::currentSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return std::nullopt;
  return std::string(address);
}

bool ProcRunningCopies::sameSession(const fs::path& process) const {
  if (!sessionBus_) return true;
  std::optional<std::string> theirs = environmentValue(process / "environ", "DBUS_SESSION_BUS_ADDRESS");
  return !theirs || *theirs == *sessionBus_;
}

std::vector<RunningCopy> ProcRunningCopies::running(const std::string& bundleID) const {
  std::vector<RunningCopy> copies;
  const uid_t me = ::getuid();
  const long self = static_cast<long>(::getpid());
  std::error_code error;
  fs::directory_iterator entries(proc_, error);
  for (auto end = fs::directory_iterator(); !error && entries != end; entries.increment(error)) {
    const fs::path process = entries->path();
    const std::string name = process.filename().string();
    if (!isNumber(name)) continue;
    const long pid = std::stol(name);
    if (pid == self) continue;
    struct stat info {};
    if (::stat(process.c_str(), &info) != 0 || info.st_uid != me) continue;
    std::error_code linkError;
    std::string program = fs::read_symlink(process / "exe", linkError).string();
    if (linkError) continue;
    // A program replaced or removed since it started is shown with this suffix.
    constexpr std::string_view kDeleted = " (deleted)";
    if (program.ends_with(kDeleted)) program.resize(program.size() - kDeleted.size());
    const fs::path macos = fs::path(program).parent_path();
    if (macos.filename() != "MacOS" || macos.parent_path().filename() != "Contents") continue;
    // Only a bundle whose information can be read safely counts.
    std::optional<PlistDict> bundleInfo = DiskBundles().info(macos.parent_path().parent_path());
    if (!bundleInfo || stringValue(*bundleInfo, "CFBundleIdentifier") != bundleID) continue;
    if (sameSession(process)) copies.push_back({pid});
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
