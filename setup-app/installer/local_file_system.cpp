/*
 * Does the installer's disk work with POSIX calls and std::filesystem, and turns failures into
 * translated InstallerErrors. The local helpers throw std::system_error; copyTree catches it and
 * hands its code to fail, which the other throwing operations call directly. Some calls report
 * nothing by design: exists and removeIfEmpty answer false, and list returns what it could read.
 * The lock is an flock on a file that its holder may delete, so lock checks that it holds the file
 * now at that path.
 */
#include "local_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "error_reason.h"

namespace ruvelo::setup {
namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path& path) { return "\u201c" + path.string() + "\u201d"; }

// Call it straight after the failing call, before anything else can change errno.
[[noreturn]] void throwErrno() { throw std::system_error(errno, std::generic_category()); }

// A file descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    // Negative after a failed open or an explicit close(), so there is nothing left to release.
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; a failing close (a write the disk could not take) is reported.
  void close() {
    // The member is cleared first, so that the destructor cannot close the same number again if
    // the throw below unwinds.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throwErrno();
  }

 private:
  int fd_;
};

void copyFileContents(const fs::path& from, const fs::path& to, mode_t mode) {
  Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (in.get() < 0) throwErrno();
  // O_EXCL refuses a name that already exists, and 0600 keeps the file private until its final
  // mode is set.
  Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (out.get() < 0) throwErrno();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      throwErrno();
    }
    // write may take fewer bytes than asked: if it takes 4096 of 65536, the next round starts at
    // buffer + 4096 with 61440 left.
    for (ssize_t written = 0; written < got;) {
      const ssize_t n = ::write(out.get(), buffer + written, static_cast<size_t>(got - written));
      if (n < 0) {
        if (errno == EINTR) continue;
        throwErrno();
      }
      written += n;
    }
  }
  // Unlike the mode given to open, fchmod ignores the umask. The mask drops the file-type bits:
  // 0100755 becomes 0755.
  if (::fchmod(out.get(), mode & 07777) != 0) throwErrno();
  // Closed by hand because the destructor would ignore a failure, and the copy would pass as
  // complete.
  out.close();
}

// Copies one item; folders recursively. Errors are thrown as std::system_error with the errno of
// the failing call.
void copyItem(const fs::path& from, const fs::path& to) {
  struct stat info {};
  // lstat does not follow a link, so a link in the bundle is copied as a link and not as what it
  // points to.
  if (::lstat(from.c_str(), &info) != 0) throwErrno();
  if (S_ISDIR(info.st_mode)) {
    // Owner-writable while it is filled; its own permission bits once complete.
    if (::mkdir(to.c_str(), 0700) != 0) throwErrno();
    std::error_code error;
    fs::directory_iterator entries(from, error);
    if (error) throw std::system_error(error);
    // A failing increment turns the iterator into the end iterator, so the loop stops and only the
    // check after it tells an error from a finished folder.
    for (auto end = fs::directory_iterator(); entries != end; entries.increment(error)) {
      copyItem(entries->path(), to / entries->path().filename());
    }
    if (error) throw std::system_error(error);
    if (::chmod(to.c_str(), info.st_mode & 07777) != 0) throwErrno();
  } else if (S_ISLNK(info.st_mode)) {
    std::error_code error;
    const fs::path target = fs::read_symlink(from, error);
    if (error) throw std::system_error(error);
    if (::symlink(target.c_str(), to.c_str()) != 0) throwErrno();
  } else if (S_ISREG(info.st_mode)) {
    copyFileContents(from, to, info.st_mode);
  } else {
    // A FIFO would block the copy, a device would copy without end.
    throw std::system_error(std::make_error_code(std::errc::operation_not_supported));
  }
}

// Owns the locked descriptor. Closing it releases the flock; the file itself stays on disk.
class FlockLock final : public FileLock {
 public:
  explicit FlockLock(int fd) : fd_(fd) {}
  ~FlockLock() override { ::close(fd_); }
  FlockLock(const FlockLock&) = delete;
  FlockLock& operator=(const FlockLock&) = delete;

 private:
  int fd_;
};

}  // namespace

// Never returns normally, which the callers' checks rely on. The error's number becomes the
// InstallerError's code.
void LocalFileSystem::fail(const char* what, std::initializer_list<std::string> paths,
                           const std::error_code& error) const {
  UserTexts texts;
  texts.translator = translator_;
  throw InstallerError(
      filled(texts.tr(N_("%s: %s")), {filled(texts.tr(what), paths), errorReason(error, texts)}),
      error.value());
}

bool LocalFileSystem::exists(const fs::path& path) const {
  std::error_code error;
  // symlink_status looks at the link itself, so a dangling link counts as existing. A path that
  // cannot be examined counts as absent.
  return fs::exists(fs::symlink_status(path, error));
}

void LocalFileSystem::createDirectories(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) fail(N_("Could not create the folder %s"), {quoted(path)}, error);
}

void LocalFileSystem::removeAll(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error) fail(N_("Could not remove %s"), {quoted(path)}, error);
}

void LocalFileSystem::copyTree(const fs::path& from, const fs::path& to) {
  const auto failed = [&](const std::error_code& error) {
    fail(N_("Could not copy %s to %s"), {quoted(from), quoted(to)}, error);
  };
  if (exists(to)) failed(std::make_error_code(std::errc::file_exists));
  if (!exists(from)) failed(std::make_error_code(std::errc::no_such_file_or_directory));
  try {
    // A failure midway leaves the partial copy at the target; the installer clears it by removing
    // its whole work folder.
    copyItem(from, to);
  } catch (const std::system_error& error) {
    failed(error.code());
  }
}

void LocalFileSystem::rename(const fs::path& from, const fs::path& to) {
  const auto failed = [&](const std::error_code& error) {
    fail(N_("Could not move %s to %s"), {quoted(from), quoted(to)}, error);
  };
  // std::filesystem::rename would replace an empty folder or a file at to; refuse instead.
  if (exists(to)) failed(std::make_error_code(std::errc::file_exists));
  std::error_code error;
  fs::rename(from, to, error);
  if (error) failed(error);
}

// Lists direct entries only. A missing or unreadable folder gives an empty list, not an error.
std::vector<fs::path> LocalFileSystem::list(const fs::path& folder) const {
  std::vector<fs::path> entries;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (auto end = fs::directory_iterator(); !error && it != end; it.increment(error)) {
    entries.push_back(it->path());
  }
  return entries;
}

fs::path LocalFileSystem::makeUniqueFolder(const fs::path& parent, const std::string& prefix) {
  // mkdtemp overwrites the six X characters in this string, so it must be writable and afterwards
  // holds the path to return.
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    fail(N_("Could not create a folder in %s"), {quoted(parent)},
         std::error_code(errno, std::generic_category()));
  }
  return pattern;
}

// rmdir itself refuses a folder with entries, so no separate check can go stale in between. Any
// other failure is also false.
bool LocalFileSystem::removeIfEmpty(const fs::path& folder) { return ::rmdir(folder.c_str()) == 0; }

std::unique_ptr<FileLock> LocalFileSystem::lock(const fs::path& file,
                                                std::chrono::milliseconds wait) {
  const auto failed = [&](int error) {
    fail(N_("Could not lock %s"), {quoted(file)}, std::error_code(error, std::generic_category()));
  };
  // Set once for all rounds and tested only after a failed attempt, so even a zero wait tries the
  // lock once.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // Repeated in each round because a holder that uninstalls may remove the folder along with the
    // lock file.
    createDirectories(file.parent_path());
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) failed(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The holder before us may have removed the file: a lock on a removed file locks nothing
      // that the next setup will open, so take the lock of the file that is there now.
      struct stat held {}, current {};
      // Example: we open inode 10 and wait, its holder deletes it, and another setup creates inode
      // 11. Our lock on 10 then excludes nobody, so the numbers differ and we start over.
      if (::fstat(fd, &held) == 0 && ::stat(file.c_str(), &current) == 0 &&
          held.st_dev == current.st_dev && held.st_ino == current.st_ino) {
        return std::make_unique<FlockLock>(fd);
      }
      ::close(fd);
      continue;
    }
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    // Only a lock held elsewhere or an interrupted call is worth another try.
    if (error != EWOULDBLOCK && error != EINTR) {
      failed(error);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      throw InstallerError(kLockBusyDescription, EWOULDBLOCK);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace ruvelo::setup
