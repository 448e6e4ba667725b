#pragma once
// Loading the libtorch acoustic model runtime, which is built as a separate shared module
// ("ruvelo-runtime-torch.so") so that libtorch and its large stack of libraries are only mapped
// into a process the first time a recogniser is built, never at start-up.
//
// Where the module is looked for, in order (the first existing file is used):
//   1. the folder of the running executable;
//   2. "../PlugIns" from that folder (RuveloInput.app/Contents/PlugIns when the program runs from
//      its bundle's Contents/MacOS);
//   3. the module's location in the build tree this program was built in.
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

// The file name of the libtorch runtime module.
inline constexpr const char* kTorchRuntimeModuleName = "ruvelo-runtime-torch.so";

// The places searched for the module, in the order above.
std::vector<std::filesystem::path> torchRuntimeModuleCandidates();

// A new runtime from the first module found. Throws RuntimeModuleError when there is none or it
// cannot be loaded, or the module's own error when it fails to create a runtime.
std::unique_ptr<AcousticModelRuntime> createTorchRuntime();

// A new runtime from the module file given. Throws as createTorchRuntime does.
std::unique_ptr<AcousticModelRuntime> createRuntimeFromModule(const std::filesystem::path& module);

}  // namespace ruvelo
