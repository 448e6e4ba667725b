#pragma once
// Reads bundles on disk with DirectoryBundle.
// Thread-safety: stateless; any thread.

#include "platform.h"

namespace ruvelo::setup {

class DiskBundles final : public BundleReader {
 public:
  std::optional<PlistDict> info(const std::filesystem::path& bundle) const override;
};

}  // namespace ruvelo::setup
