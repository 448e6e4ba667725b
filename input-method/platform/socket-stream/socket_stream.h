#pragma once
// SocketStream: one end of a connected stream socket, run by GLib's default main context and
// never waiting on its peer. Bytes that arrive are handed on as they come; bytes to send are
// written at once as far as the socket takes them, the rest kept and written when it can take
// more. A peer that leaves more than kMostUnsent unread is taken to have stopped: send refuses.
// The stream ends (one `ended` event) when the peer closes its end or the socket fails.
//
// Threads: main thread only (the thread that runs the default main context); the events arrive
// there. The stream may be destroyed from inside its own events.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace ruvelo {

class SocketStream {
 public:
  static constexpr std::size_t kMostUnsent = std::size_t{1} << 20;

  struct Events {
    std::function<void(std::span<const std::uint8_t>)> received;
    std::function<void()> ended;
  };

  // Takes `socket` (a connected stream socket) and makes it non-blocking.
  SocketStream(int socket, Events events);
  // Closes the socket; no event arrives after this.
  ~SocketStream();
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;

  // False when the stream has ended or the peer has left too much unread; nothing is sent then.
  bool send(std::span<const std::uint8_t> bytes);

  // Bytes waiting to be written.
  std::size_t unsent() const { return unsent_.size(); }

 private:
  // The main loop's callbacks (socket_stream.cpp).
  struct Sources;
  friend struct Sources;

  bool readAvailable();
  void writeUnsent();
  void end();

  int socket_;
  Events events_;
  std::vector<std::uint8_t> unsent_;
  unsigned readSource_ = 0;
  unsigned writeSource_ = 0;
  bool ended_ = false;
  // Cleared by the destructor, so that an event that destroyed the stream stops touching it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ruvelo
