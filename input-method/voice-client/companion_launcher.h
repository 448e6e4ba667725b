#pragma once
// Starting the voice companion: the seam between VoiceClient and the process that runs voice
// typing. A launch gives a connection: a byte stream to the new companion and back. Destroying
// the connection ends the companion (on Linux: the socket is closed and the process killed), so
// there is never more than the one the client holds.
//
// The Linux implementation (platform/companion-process) starts the program over an inherited
// socket pair; the tests use an in-process fake.
//
// Threads: main thread only; the events arrive on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace ruvelo {

class CompanionConnection {
 public:
  // Ends the companion. No event arrives after this (also when called from inside an event).
  virtual ~CompanionConnection() = default;
  // Queues bytes for the companion and returns at once; false when the companion has left so
  // much unread that it is taken to have stopped.
  virtual bool send(std::span<const std::uint8_t> bytes) = 0;
};

struct CompanionEvents {
  // Bytes from the companion, in order, as they arrive.
  std::function<void(std::span<const std::uint8_t>)> received;
  // The companion's end of the stream closed (it exited or was killed); at most once.
  std::function<void()> ended;
};

class CompanionLauncher {
 public:
  virtual ~CompanionLauncher() = default;
  // Starts a companion; null when it cannot be started.
  virtual std::unique_ptr<CompanionConnection> launch(CompanionEvents events) = 0;
};

}  // namespace ruvelo
