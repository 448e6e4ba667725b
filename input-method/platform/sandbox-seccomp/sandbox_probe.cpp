/*
 * Tries a loopback TCP connection and then a child process that runs a program, and reports each
 * attempt that did not succeed as refused.
 */
#include "sandbox_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace ruvelo::sandbox {
namespace {

bool canConnect(std::uint16_t port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Under the filter the probe ends here, before any connect.
  if (socket < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected =
      connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(socket);
  return connected;
}

bool canRunTrue() {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    char program[] = "/bin/true";
    char* const argv[] = {program, nullptr};
    char* const environment[] = {nullptr};
    execve(program, argv, environment);
    // Reached only when execve fails. The status 127 makes the parent return false, and _exit
    // skips the exit handlers copied from the parent.
    _exit(127);
  }
  int status = 0;
  pid_t waited = 0;
  // A signal can interrupt the wait; stopping then would leave the child unreaped and status
  // unset.
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

ProbeResult probeSandbox(std::uint16_t port) {
  return ProbeResult{.networkRefused = !canConnect(port), .programRefused = !canRunTrue()};
}

}  // namespace ruvelo::sandbox
