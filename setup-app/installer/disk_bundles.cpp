#include "disk_bundles.h"

#include "bundle.h"

namespace ruvelo::setup {

std::optional<PlistDict> DiskBundles::info(const std::filesystem::path& bundle) const {
  if (!DirectoryBundle::isBundle(bundle)) return std::nullopt;
  try {
    return DirectoryBundle(bundle).info();
  } catch (const PlistError&) {
    // An unreadable or malformed Info.plist: the bundle cannot be read.
    return std::nullopt;
  }
}

}  // namespace ruvelo::setup
