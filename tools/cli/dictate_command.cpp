// Placeholder until this command group is built.
#include <cstdio>

#include "commands.h"

namespace ruvelo::cli {

int runDictate(const Arguments&) {
  std::fprintf(stderr, "ruvelo-cli: this command is not available in this build\n");
  return kExitFailure;
}

}  // namespace ruvelo::cli
