#pragma once
// The entry point a runtime module exports, shared by the module and its loader.
// A module is built with the same compiler and standard library as the program that loads it; the
// version number changes whenever the seam in acoustic_model_runtime.h changes, so that a stale
// module is refused instead of being called with the wrong layout.

#include "acoustic_model_runtime.h"

namespace ruvelo {

inline constexpr int kRuntimeModuleVersion = 1;

}  // namespace ruvelo

extern "C" {
// The module's seam version; the loader refuses a module whose version differs from its own.
using RuveloRuntimeModuleVersionFn = int (*)();
// Creates one runtime, owned by the caller. Throws ruvelo::AcousticModelError on failure.
using RuveloCreateRuntimeFn = ruvelo::AcousticModelRuntime* (*)();
}

#define RUVELO_RUNTIME_MODULE_VERSION_SYMBOL "ruvelo_runtime_module_version"
#define RUVELO_CREATE_RUNTIME_SYMBOL "ruvelo_create_runtime"
