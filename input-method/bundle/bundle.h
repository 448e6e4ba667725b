#pragma once
// Application bundles: a folder "Name.app" with "Contents/Info.plist" (the information dictionary),
// "Contents/MacOS/" (the program) and "Contents/Resources/" (resource files and folders).
// Thread-safety: a Bundle is immutable after construction; any thread may read it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "property_list.h"

namespace ruvelo {

// What a program needs of its bundle: resources by name and extension, and the information
// dictionary. Tests use an in-memory fake.
class Bundle {
 public:
  virtual ~Bundle() = default;

  // Location of resource "name.extension"; nullopt when the bundle has no such resource. A present
  // resource may still fail to read: absent and unreadable are different outcomes.
  virtual std::optional<std::filesystem::path> resourcePath(std::string_view name,
                                                            std::string_view extension) const = 0;

  // The information dictionary; empty when the bundle has none.
  virtual const PlistDict& info() const = 0;

  // "CFBundleIdentifier" of the information dictionary, when it is a string.
  std::optional<std::string> identifier() const;
};

// A bundle on disk.
class DirectoryBundle final : public Bundle {
 public:
  // Opens the bundle at root. A missing Info.plist gives an empty information dictionary; a present
  // but malformed one throws PlistError.
  explicit DirectoryBundle(std::filesystem::path root);

  // The bundle that holds the given program (ROOT/Contents/MacOS/program), or nullopt when the
  // program does not lie inside a bundle.
  static std::optional<DirectoryBundle> containing(const std::filesystem::path& program);

  // The bundle of the running program (via /proc/self/exe).
  static std::optional<DirectoryBundle> main();

  // True when root looks like a bundle: a folder with a Contents folder inside.
  static bool isBundle(const std::filesystem::path& root);

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path resourcesFolder() const { return root_ / "Contents" / "Resources"; }

  std::optional<std::filesystem::path> resourcePath(std::string_view name,
                                                    std::string_view extension) const override;
  const PlistDict& info() const override { return info_; }

 private:
  std::filesystem::path root_;
  PlistDict info_;
};

// A bundle made of a plain resources folder and an information dictionary given in code. Used where
// resources are taken from a folder that is not inside a bundle (a source tree, a test fixture).
class FolderBundle final : public Bundle {
 public:
  explicit FolderBundle(std::filesystem::path resources, PlistDict info = {});

  std::optional<std::filesystem::path> resourcePath(std::string_view name,
                                                    std::string_view extension) const override;
  const PlistDict& info() const override { return info_; }

 private:
  std::filesystem::path resources_;
  PlistDict info_;
};

}  // namespace ruvelo
