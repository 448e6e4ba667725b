/*
 * Builds a seccomp filter in memory that allows system calls by default and lists the refused ones
 * as rules, then loads it in one step. Nothing is filtered until that load succeeds, so the order
 * is fixed: check the kernel, set no_new_privs, create the filter, ask for thread synchronisation,
 * add the rules, load. An early return reports its step and reason in a SandboxOutcome.
 */
#include "no_network_sandbox.h"

#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace ruvelo::sandbox {
namespace {

// Releases only libseccomp's in-memory description, on every return path; a filter already loaded
// stays in the kernel.
struct FilterDeleter {
  void operator()(scmp_filter_ctx filter) const { seccomp_release(filter); }
};
using Filter = std::unique_ptr<void, FilterDeleter>;

// Expects a positive errno value, so callers negate what libseccomp returned.
SandboxOutcome failure(SandboxResult result, const char* step, int error) {
  return SandboxOutcome{result, std::string(step) + ": " + std::strerror(error)};
}

// Whether this kernel filters system calls at all: PR_GET_SECCOMP fails with EINVAL without
// CONFIG_SECCOMP.
bool kernelHasSeccomp() { return prctl(PR_GET_SECCOMP, 0, 0, 0, 0) >= 0 || errno != EINVAL; }

// libseccomp returns negative errno values.
int addRule(scmp_filter_ctx filter, std::uint32_t action, int call, unsigned count,
            const scmp_arg_cmp* compare = nullptr) {
  // With a count of 0 the rule matches every call of that number and compare is not read, so it
  // may be null.
  return count == 0 ? seccomp_rule_add(filter, action, call, 0)
                    : seccomp_rule_add_array(filter, action, call, count, compare);
}

}  // namespace

SandboxOutcome installNoNetworkSandbox() {
  if (!kernelHasSeccomp()) {
    return SandboxOutcome{SandboxResult::unsupported, "the kernel has no seccomp filters"};
  }
  // Without this the kernel refuses a filter from an unprivileged process. It cannot be undone, so
  // it stays set even when a later step fails.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return failure(SandboxResult::failed, "no_new_privs", errno);
  }
  Filter filter(seccomp_init(SCMP_ACT_ALLOW));
  if (!filter) return SandboxOutcome{SandboxResult::failed, "seccomp_init failed"};
  // Every thread, now and later.
  if (int error = seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_TSYNC, 1); error < 0) {
    return failure(SandboxResult::failed, "thread synchronisation", -error);
  }
  // Compares the first argument, the address family: socket(AF_INET, ...) differs from AF_UNIX and
  // gets EACCES, while socket(AF_UNIX, ...) matches no rule and falls through to the default,
  // allow.
  const scmp_arg_cmp notLocal[] = {SCMP_A0(SCMP_CMP_NE, AF_UNIX)};
  struct Rule {
    int call;
    std::uint32_t action;
    unsigned count;
    const scmp_arg_cmp* compare;
  };
  const Rule rules[] = {
      {SCMP_SYS(socket), SCMP_ACT_ERRNO(EACCES), 1, notLocal},
      {SCMP_SYS(socketpair), SCMP_ACT_ERRNO(EACCES), 1, notLocal},
      {SCMP_SYS(execve), SCMP_ACT_ERRNO(EACCES), 0, nullptr},
      {SCMP_SYS(execveat), SCMP_ACT_ERRNO(EACCES), 0, nullptr},
      {SCMP_SYS(io_uring_setup), SCMP_ACT_ERRNO(ENOSYS), 0, nullptr},
#ifndef __SANITIZE_ADDRESS__
      // LeakSanitizer stops the process's threads with ptrace at exit: sanitizer builds keep it.
      {SCMP_SYS(ptrace), SCMP_ACT_ERRNO(EPERM), 0, nullptr},
#endif
      {SCMP_SYS(process_vm_readv), SCMP_ACT_ERRNO(EPERM), 0, nullptr},
      {SCMP_SYS(process_vm_writev), SCMP_ACT_ERRNO(EPERM), 0, nullptr},
  };
  // One rule that cannot be added ends the installation before the load, so a partial filter is
  // never put in force.
  for (const Rule& rule : rules) {
    if (int error = addRule(filter.get(), rule.action, rule.call, rule.count, rule.compare);
        error < 0) {
      return failure(SandboxResult::failed, "a filter rule", -error);
    }
  }
  if (int error = seccomp_load(filter.get()); error < 0) {
    // A container may forbid installing filters even where the kernel has them.
    const SandboxResult result =
        (-error == EINVAL || -error == ENOSYS) ? SandboxResult::unsupported : SandboxResult::failed;
    return failure(result, "loading the filter", -error);
  }
  return SandboxOutcome{SandboxResult::installed, {}};
}

}  // namespace ruvelo::sandbox
