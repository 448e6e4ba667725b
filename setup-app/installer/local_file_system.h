#pragma once
// The real file system, through std::filesystem. Portable: nothing here is specific to Linux.
// Thread-safety: main thread only (as every installer seam).

#include "platform.h"

namespace ruvelo::setup {

class LocalFileSystem final : public FileSystem {
 public:
  bool exists(const std::filesystem::path& path) const override;
  void createDirectories(const std::filesystem::path& path) override;
  void removeAll(const std::filesystem::path& path) override;
  void copyTree(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
};

}  // namespace ruvelo::setup
