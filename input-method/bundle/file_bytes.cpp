#include "file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ruvelo {
namespace {

// Closes a descriptor when the read ends, however it ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string readFileBytes(const std::filesystem::path& file) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, possibly for ever.
  // The file type is then checked on the open descriptor itself, so nothing can be swapped in
  // between the check and the read.
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) {
    throw FileReadError(file.string() + ": cannot be read (" + std::strerror(errno) + ")");
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    throw FileReadError(file.string() + ": cannot be read (" + std::strerror(errno) + ")");
  }
  if (S_ISDIR(status.st_mode)) throw FileReadError(file.string() + ": is a folder, not a file");
  // A device or a pipe may never end (/dev/zero) or never answer (a FIFO without a writer).
  if (!S_ISREG(status.st_mode)) {
    throw FileReadError(file.string() + ": is not a regular file (a device, pipe or socket)");
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[65536];
  while (true) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      throw FileReadError(file.string() + ": read failed (" + std::strerror(errno) + ")");
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace ruvelo
