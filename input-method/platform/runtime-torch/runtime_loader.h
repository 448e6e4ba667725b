#pragma once
// Loading the libtorch acoustic model runtime, which is built as a separate shared module
// ("ruvelo-runtime-torch.so") so that libtorch and its large stack of libraries are only mapped
// into a process the first time a recogniser is built, never at start-up.
//
// Where the module is looked for, in order (the first existing file is used):
//   1. the folder of the running executable;
//   2. "../PlugIns" from that folder (RuveloInput.app/Contents/PlugIns when the program runs from
//      its bundle's Contents/MacOS);
//   3. "Contents/PlugIns" of the input method bundle installed beside the program's bin folder
//      (../lib/ruvelo/RuveloInput.app from /usr/bin), for ruvelo-cli installed with the bundles;
//   4. the module's location in the build tree this program was built in, only for a program
//      that runs from inside that build tree (an installed copy never reads the build tree).
// A module is loaded once per process (dlopen keeps one copy) and never unloaded.
//
// Threads: may be called from any thread; the voice session calls it on its work queue.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "acoustic_model_runtime.h"

namespace ruvelo {

// The runtime module is missing, cannot be loaded, or is not a runtime module of this build.
class RuntimeModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The runtime is not installed: no module was found, or the module was found but a library it
// needs (libtorch, whose packages are optional) is missing. Voice typing is unavailable; typing
// is not affected. The message's first line says so plainly; the next names what is missing.
class RuntimeNotInstalledError : public RuntimeModuleError {
 public:
  using RuntimeModuleError::RuntimeModuleError;
};

// The file name of the libtorch runtime module.
inline constexpr const char* kTorchRuntimeModuleName = "ruvelo-runtime-torch.so";

// The places searched for the module, in the order above.
std::vector<std::filesystem::path> torchRuntimeModuleCandidates();

// A new runtime from the first module found. Throws RuntimeNotInstalledError when there is none
// or a library it needs is missing, RuntimeModuleError when it cannot be loaded otherwise, or the
// module's own error when it fails to create a runtime.
std::unique_ptr<AcousticModelRuntime> createTorchRuntime();

// A new runtime from the module file given. Throws as createTorchRuntime does.
std::unique_ptr<AcousticModelRuntime> createRuntimeFromModule(const std::filesystem::path& module);

}  // namespace ruvelo
