#include "runtime_loader.h"

#include <dlfcn.h>

#include <string>
#include <system_error>

#include "runtime_module_abi.h"

namespace ruvelo {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> executableFolder() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return exe.parent_path();
}

}  // namespace

std::vector<fs::path> torchRuntimeModuleCandidates() {
  std::vector<fs::path> candidates;
  if (std::optional<fs::path> folder = executableFolder()) {
    candidates.push_back(*folder / kTorchRuntimeModuleName);
    candidates.push_back((*folder / ".." / "PlugIns" / kTorchRuntimeModuleName).lexically_normal());
  }
#ifdef RUVELO_TORCH_RUNTIME_BUILD_PATH
  candidates.emplace_back(RUVELO_TORCH_RUNTIME_BUILD_PATH);
#endif
  return candidates;
}

std::unique_ptr<AcousticModelRuntime> createTorchRuntime() {
  std::vector<fs::path> candidates = torchRuntimeModuleCandidates();
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return createRuntimeFromModule(candidate);
  }
  std::string message = "The speech recognition runtime (" + std::string(kTorchRuntimeModuleName) +
                        ") is not installed; it was looked for in:";
  for (const fs::path& candidate : candidates) message += " " + candidate.string();
  throw RuntimeModuleError(message);
}

std::unique_ptr<AcousticModelRuntime> createRuntimeFromModule(const fs::path& module) {
  // RTLD_LOCAL keeps libtorch's symbols out of the global namespace; the handle is kept for the
  // life of the process, since runtimes and their models refer to the module's code.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    throw RuntimeModuleError("Cannot load the speech recognition runtime " + module.string() +
                             ": " + (why != nullptr ? why : "unknown error"));
  }
  auto version = reinterpret_cast<RuveloRuntimeModuleVersionFn>(
      dlsym(handle, RUVELO_RUNTIME_MODULE_VERSION_SYMBOL));
  auto create =
      reinterpret_cast<RuveloCreateRuntimeFn>(dlsym(handle, RUVELO_CREATE_RUNTIME_SYMBOL));
  if (version == nullptr || create == nullptr) {
    throw RuntimeModuleError(module.string() + " is not a Ruvelo runtime module");
  }
  if (version() != kRuntimeModuleVersion) {
    throw RuntimeModuleError(module.string() + " was built for another version of Ruvelo (" +
                             std::to_string(version()) + ", expected " +
                             std::to_string(kRuntimeModuleVersion) + "); rebuild it");
  }
  return std::unique_ptr<AcousticModelRuntime>(create());
}

}  // namespace ruvelo
