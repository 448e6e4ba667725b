#pragma once
// For the tests of the sandbox: tries what the sandbox forbids and says whether it was refused.
//
// Thread: main thread; it waits for a short-lived child process (at most a few milliseconds).

#include <cstdint>

namespace ruvelo::sandbox {

struct ProbeResult {
  // A TCP connection to 127.0.0.1:port could not be made (the socket was refused, or the
  // connection failed).
  bool networkRefused = false;
  // /bin/true could not be run (a child process tries to run it; it did not exit with 0).
  bool programRefused = false;
};

ProbeResult probeSandbox(std::uint16_t port);

}  // namespace ruvelo::sandbox
