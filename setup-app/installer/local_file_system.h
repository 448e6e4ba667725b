#pragma once
// The real file system, through std::filesystem and POSIX calls (flock for the lock, mkdtemp for
// unique folders). Nothing here is specific to Linux.
// Thread-safety: main thread only (as every installer seam).

#include "platform.h"

namespace ruvelo::setup {

class LocalFileSystem final : public FileSystem {
 public:
  // Failures are described in the language of texts' translator (English without one).
  explicit LocalFileSystem(const UserTexts& texts = {}) : translator_(texts.translator) {}
  bool exists(const std::filesystem::path& path) const override;
  void createDirectories(const std::filesystem::path& path) override;
  void removeAll(const std::filesystem::path& path) override;
  // Copies files, folders and links one by one, keeping their permission bits; anything else (a
  // FIFO, a device) is refused. A failing write reports its own reason (a full disk is "No space
  // left on device").
  void copyTree(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::vector<std::filesystem::path> list(const std::filesystem::path& folder) const override;
  std::filesystem::path makeUniqueFolder(const std::filesystem::path& parent,
                                         const std::string& prefix) override;
  bool removeIfEmpty(const std::filesystem::path& folder) override;
  std::unique_ptr<FileLock> lock(const std::filesystem::path& file,
                                 std::chrono::milliseconds wait) override;

 private:
  // "Could not copy “a” to “b”: reason", each part in the texts' language.
  [[noreturn]] void fail(const char* what, std::initializer_list<std::string> paths,
                         const std::error_code& error) const;

  std::string (*translator_)(const char*);
};

}  // namespace ruvelo::setup
