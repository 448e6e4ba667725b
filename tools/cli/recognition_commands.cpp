// Placeholder until this command group is built.
#include <cstdio>

#include "commands.h"

namespace ruvelo::cli {

int runSyllables(const Arguments&) {
  std::fprintf(stderr, "ruvelo-cli: this command is not available in this build\n");
  return kExitFailure;
}

int runLm(const Arguments&) {
  std::fprintf(stderr, "ruvelo-cli: this command is not available in this build\n");
  return kExitFailure;
}

int runVocab(const Arguments&) {
  std::fprintf(stderr, "ruvelo-cli: this command is not available in this build\n");
  return kExitFailure;
}

int runDecode(const Arguments&) {
  std::fprintf(stderr, "ruvelo-cli: this command is not available in this build\n");
  return kExitFailure;
}

int runLouder(const Arguments&) {
  std::fprintf(stderr, "ruvelo-cli: this command is not available in this build\n");
  return kExitFailure;
}

int runSplit(const Arguments&) {
  std::fprintf(stderr, "ruvelo-cli: this command is not available in this build\n");
  return kExitFailure;
}

int runPhraseCut(const Arguments&) {
  std::fprintf(stderr, "ruvelo-cli: this command is not available in this build\n");
  return kExitFailure;
}

}  // namespace ruvelo::cli
