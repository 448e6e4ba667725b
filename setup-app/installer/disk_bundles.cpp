#include "disk_bundles.h"

#include <sys/stat.h>
#include <unistd.h>

#include "bundle.h"

namespace ruvelo::setup {
namespace {

// Many times larger than any information dictionary; a bigger file is not one (and is not read, as
// a property list nested deep enough to exhaust a reader is far larger).
constexpr off_t kMaxInfoPlistSize = 64 << 10;

}  // namespace

std::optional<PlistDict> DiskBundles::info(const std::filesystem::path& bundle) const {
  if (!DirectoryBundle::isBundle(bundle)) return std::nullopt;
  // Only a regular file of reasonable size is read: a FIFO would block the reader, a device would
  // never end.
  struct stat plist {};
  const std::filesystem::path file = bundle / "Contents" / "Info.plist";
  if (::stat(file.c_str(), &plist) == 0 &&
      (!S_ISREG(plist.st_mode) || plist.st_size > kMaxInfoPlistSize)) {
    return std::nullopt;
  }
  try {
    return DirectoryBundle(bundle).info();
  } catch (const std::exception&) {
    // An unreadable or malformed Info.plist: the bundle cannot be read.
    return std::nullopt;
  }
}

bool DiskBundles::isRunnable(const std::filesystem::path& file) const {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(file.c_str(), X_OK) == 0;
}

}  // namespace ruvelo::setup
