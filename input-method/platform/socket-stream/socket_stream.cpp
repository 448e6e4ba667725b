#include "socket_stream.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace ruvelo {
namespace {

// At most this much is read in one turn of the main loop, so that a flood cannot hold it.
constexpr std::size_t kMostReadPerTurn = std::size_t{256} * 1024;

}  // namespace

struct SocketStream::Sources {
  static gboolean readable(gint /*fd*/, GIOCondition /*condition*/, gpointer self) {
    auto* stream = static_cast<SocketStream*>(self);
    const std::shared_ptr<bool> alive = stream->alive_;
    if (stream->readAvailable() || !*alive) return G_SOURCE_CONTINUE;
    // Ended: the source goes; the stream may be destroyed by the event.
    stream->readSource_ = 0;
    stream->end();
    return G_SOURCE_REMOVE;
  }

  static gboolean writable(gint /*fd*/, GIOCondition /*condition*/, gpointer self) {
    auto* stream = static_cast<SocketStream*>(self);
    const guint source = stream->writeSource_;
    stream->writeUnsent();
    // writeUnsent removed the source once everything was written.
    return stream->writeSource_ == source ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }
};

SocketStream::SocketStream(int socket, Events events)
    : socket_(socket), events_(std::move(events)) {
  fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
  readSource_ = g_unix_fd_add(socket_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                              Sources::readable, this);
}

SocketStream::~SocketStream() {
  *alive_ = false;
  if (readSource_ != 0) g_source_remove(readSource_);
  if (writeSource_ != 0) g_source_remove(writeSource_);
  close(socket_);
}

bool SocketStream::send(std::span<const std::uint8_t> bytes) {
  if (ended_ || unsent_.size() + bytes.size() > kMostUnsent) return false;
  unsent_.insert(unsent_.end(), bytes.begin(), bytes.end());
  if (writeSource_ == 0) writeUnsent();
  return true;
}

void SocketStream::writeUnsent() {
  std::size_t written = 0;
  while (written < unsent_.size()) {
    const ssize_t n = ::send(socket_, unsent_.data() + written, unsent_.size() - written,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      // The peer is gone: the read side sees the end and reports it.
      written = unsent_.size();
    }
  }
  unsent_.erase(unsent_.begin(), unsent_.begin() + static_cast<std::ptrdiff_t>(written));
  if (!unsent_.empty() && writeSource_ == 0) {
    writeSource_ = g_unix_fd_add(socket_, G_IO_OUT, Sources::writable, this);
  } else if (unsent_.empty() && writeSource_ != 0) {
    g_source_remove(writeSource_);
    writeSource_ = 0;
  }
}

bool SocketStream::readAvailable() {
  const std::shared_ptr<bool> alive = alive_;
  std::array<std::uint8_t, 64 * 1024> buffer{};
  std::size_t total = 0;
  while (total < kMostReadPerTurn) {
    const ssize_t n = ::recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n > 0) {
      total += static_cast<std::size_t>(n);
      events_.received(std::span(buffer.data(), static_cast<std::size_t>(n)));
      if (!*alive) return true;  // destroyed by the event: nothing more to do
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;
    } else {
      return false;  // end of stream or failure
    }
  }
  return true;
}

void SocketStream::end() {
  if (ended_) return;
  ended_ = true;
  if (writeSource_ != 0) g_source_remove(writeSource_);
  writeSource_ = 0;
  unsent_.clear();
  if (events_.ended) events_.ended();
}

}  // namespace ruvelo
