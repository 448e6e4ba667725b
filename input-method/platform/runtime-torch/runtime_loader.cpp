#include "runtime_loader.h"

#include <dlfcn.h>

#include <string>
#include <system_error>

#include "runtime_module_abi.h"
#include "user_texts.h"

namespace ruvelo {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> executableFolder() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return exe.parent_path();
}

// True when folder lies inside the build tree this program was built in.
bool inBuildTree([[maybe_unused]] const fs::path& folder) {
#ifdef RUVELO_BUILD_TREE
  const fs::path tree = fs::path(RUVELO_BUILD_TREE).lexically_normal();
  const fs::path relative = folder.lexically_normal().lexically_relative(tree);
  return !relative.empty() && *relative.begin() != "..";
#else
  return false;
#endif
}

// The shared object named at the start of a dlopen error that could not be found, when that is
// what went wrong ("libx.so.1: cannot open shared object file: No such file or directory").
std::optional<std::string> unfoundLibrary(const std::string& error) {
  const std::string::size_type colon = error.find(": cannot open shared object file");
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  return error.substr(0, colon);
}

}  // namespace

std::vector<fs::path> torchRuntimeModuleCandidates() {
  std::vector<fs::path> candidates;
  std::optional<fs::path> folder = executableFolder();
  if (folder) {
    candidates.push_back(*folder / kTorchRuntimeModuleName);
    candidates.push_back((*folder / ".." / "PlugIns" / kTorchRuntimeModuleName).lexically_normal());
#ifdef RUVELO_INPUT_BUNDLE_FROM_BINDIR
    candidates.push_back((*folder / RUVELO_INPUT_BUNDLE_FROM_BINDIR / "Contents" / "PlugIns" /
                          kTorchRuntimeModuleName)
                             .lexically_normal());
#endif
  }
#ifdef RUVELO_TORCH_RUNTIME_BUILD_PATH
  if (folder && inBuildTree(*folder)) candidates.emplace_back(RUVELO_TORCH_RUNTIME_BUILD_PATH);
#endif
  return candidates;
}

std::unique_ptr<AcousticModelRuntime> createTorchRuntime() {
  std::vector<fs::path> candidates = torchRuntimeModuleCandidates();
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return createRuntimeFromModule(candidate);
  }
  // The first line is the one a user sees; the rest is for whoever installs the runtime.
  std::string message = std::string(N_("The voice typing runtime is not installed.")) + "\n" +
                        std::string(kTorchRuntimeModuleName) + " was looked for in:";
  for (const fs::path& candidate : candidates) message += " " + candidate.string();
  throw RuntimeNotInstalledError(message);
}

std::unique_ptr<AcousticModelRuntime> createRuntimeFromModule(const fs::path& module) {
  // RTLD_LOCAL keeps libtorch's symbols out of the global namespace; the handle is kept for the
  // life of the process, since runtimes and their models refer to the module's code.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reported = dlerror();
    const std::string why = reported != nullptr ? reported : "unknown error";
    // The module is there but a library it needs (libtorch) is not: the packages of the voice
    // runtime are missing, which is worth saying plainly.
    std::error_code error;
    if (std::optional<std::string> library = unfoundLibrary(why);
        library && fs::is_regular_file(module, error) && *library != module.string()) {
      throw RuntimeNotInstalledError(
          std::string(N_("The voice typing runtime is not installed (libtorch is missing).")) +
          "\n" + module.string() + " needs " + *library + ", which was not found.");
    }
    throw RuntimeModuleError("Cannot load the speech recognition runtime " + module.string() +
                             ": " + why);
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
