#pragma once
// The voice companion's sandbox: the kernel refuses it the network and other programs. The
// process sets no_new_privs (nothing it runs can gain privileges) and installs a seccomp filter on
// all of its threads (those that exist and those it makes later) under which
//   - socket() and socketpair() fail with EACCES for every address family but AF_UNIX, so the
//     sound server, the X server and D-Bus are still reached over their local sockets;
//   - execve() and execveat() fail with EACCES: no other program can be started;
//   - io_uring_setup() fails with ENOSYS, so that no socket can be made through io_uring;
//   - ptrace(), process_vm_readv() and process_vm_writev() fail with EPERM: no other process of the
//     user (such as the input method) can be taken over (in AddressSanitizer builds ptrace stays
//     allowed: LeakSanitizer needs it at exit);
// and everything else, threads included, is allowed. Sockets that exist already (the link to the
// input method, the display connection) keep working. System calls of another architecture's ABI
// end the process.
//
// Thread: call once, early, from any thread (the filter is synchronised to every thread).

#include <string>

namespace ruvelo::sandbox {

enum class SandboxResult {
  installed,
  // The kernel has no seccomp filters (built without them, or a container that forbids them):
  // the process runs unfiltered.
  unsupported,
  failed,
};

struct SandboxOutcome {
  SandboxResult result = SandboxResult::failed;
  std::string detail;  // the reason when not installed
};

SandboxOutcome installNoNetworkSandbox();

}  // namespace ruvelo::sandbox
