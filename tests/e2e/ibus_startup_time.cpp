// Prints how long the input method takes to start: from the moment the private IBus daemon first
// answered (RUVELO_E2E_DAEMON_READY_NS, set by ibus_session.sh) to the moment the first key press
// has been handled by a freshly started RuveloInput. Run it through bench/ibus-startup.

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ibus_test_client.h"

namespace {

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main() {
  const char* ready = std::getenv("RUVELO_E2E_DAEMON_READY_NS");
  if (ready == nullptr) {
    std::fputs("run inside tests/e2e/ibus_session.sh\n", stderr);
    return 2;
  }
  const long long readyNs = std::atoll(ready);
  const long long startNs = monotonicNs();
  ruvelo::e2e::IbusTestClient client;
  if (!client.connected()) {
    std::fputs("no IBus input context\n", stderr);
    return 1;
  }
  const std::string error = client.focusAndSelect("ruvelo");
  if (!error.empty()) {
    std::fprintf(stderr, "SetEngine: %s\n", error.c_str());
    return 1;
  }
  const long long selectedNs = monotonicNs();
  if (!client.press("32")) {
    std::fputs("the first key was not handled\n", stderr);
    return 1;
  }
  const long long handledNs = monotonicNs();
  std::printf("client started after daemon ready: %.1f ms\n", (startNs - readyNs) / 1e6);
  std::printf("engine selected (process started, engine created): %.1f ms\n",
              (selectedNs - readyNs) / 1e6);
  std::printf("engine start-up, daemon ready -> first key handled: %.1f ms\n",
              (handledNs - readyNs) / 1e6);
  return 0;
}
