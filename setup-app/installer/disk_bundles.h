#pragma once
// Reads bundles on disk with DirectoryBundle.
// Thread-safety: stateless; any thread.

#include "platform.h"

namespace ruvelo::setup {

class DiskBundles final : public BundleReader {
 public:
  // Reads Info.plist only when it is a regular file of at most 64 KiB.
  std::optional<PlistDict> info(const std::filesystem::path& bundle) const override;
  bool isRunnable(const std::filesystem::path& file) const override;
};

}  // namespace ruvelo::setup
