#include "local_file_system.h"

#include <cerrno>
#include <system_error>

namespace ruvelo::setup {
namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path& path) { return "\u201c" + path.string() + "\u201d"; }

[[noreturn]] void fail(const std::string& what, const std::error_code& error) {
  throw InstallerError(what + ": " + error.message(), error.value());
}

}  // namespace

bool LocalFileSystem::exists(const fs::path& path) const {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

void LocalFileSystem::createDirectories(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) fail("Could not create the folder " + quoted(path), error);
}

void LocalFileSystem::removeAll(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error) fail("Could not remove " + quoted(path), error);
}

void LocalFileSystem::copyTree(const fs::path& from, const fs::path& to) {
  const std::string what = "Could not copy " + quoted(from) + " to " + quoted(to);
  if (exists(to)) fail(what, std::make_error_code(std::errc::file_exists));
  std::error_code error;
  if (!exists(from)) fail(what, std::make_error_code(std::errc::no_such_file_or_directory));
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (error) fail(what, error);
}

void LocalFileSystem::rename(const fs::path& from, const fs::path& to) {
  const std::string what = "Could not move " + quoted(from) + " to " + quoted(to);
  // std::filesystem::rename would replace an empty folder or a file at to; refuse instead.
  if (exists(to)) fail(what, std::make_error_code(std::errc::file_exists));
  std::error_code error;
  fs::rename(from, to, error);
  if (error) fail(what, error);
}

}  // namespace ruvelo::setup
