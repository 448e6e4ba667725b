// The acoustic model runtime on libtorch (TorchScript), built as the shared module
// ruvelo-runtime-torch.so and loaded by runtime_loader.cpp.
//
// The model resource "MyanmarASR.mlmodelc" is a folder holding model.pt, one TorchScript file whose
// methods w3, w5, w8 and w15 are the window functions and whose forward is the default function.
// One runtime reads that file once, however many functions are loaded from it.
//
// Threads: one runtime is used by one thread at a time. The process-wide libtorch settings are made
// once, when the first runtime is created.

#include <ATen/Parallel.h>
#include <c10/core/InferenceMode.h>
#include <c10/util/Exception.h>
#include <torch/csrc/jit/runtime/graph_executor.h>
#include <torch/script.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runtime_module_abi.h"

namespace ruvelo {
namespace {

namespace fs = std::filesystem;

// Threads for one matrix product or convolution (libtorch's and OpenBLAS's OpenMP pool). Measured
// on a busy two-core machine with a 1,000-class convolutional model: one thread transcribed 15 s in
// about 0.25 s, two threads took 1 to 3 s, because OpenMP's waiting threads compete with every
// other program for the cores. One thread is already far faster than real time.
constexpr int kIntraOpThreads = 1;

std::string describe(const std::exception& error) {
  if (const auto* torchError = dynamic_cast<const c10::Error*>(&error)) {
    std::string message = torchError->what_without_backtrace();
    // TorchScript errors end with a long interpreter traceback; the first line says what failed.
    if (std::size_t end = message.find('\n'); end != std::string::npos) {
      message.resize(end);
    }
    return message;
  }
  return error.what();
}

void configureLibtorchOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    at::set_num_threads(kIntraOpThreads);
    // The optimising executor profiles and recompiles each method on its first calls, which costs
    // more than a second and hundreds of megabytes for a speech model; the plain interpreter runs
    // the scripted graph as written.
    torch::jit::getProfilingMode() = false;
    torch::jit::getExecutorMode() = false;
    torch::jit::setGraphExecutorOptimize(false);
  });
}

ElementType elementTypeOf(c10::ScalarType type) {
  switch (type) {
    case c10::ScalarType::Float:
      return ElementType::float32;
    case c10::ScalarType::Double:
      return ElementType::float64;
    case c10::ScalarType::Half:
      return ElementType::float16;
    case c10::ScalarType::Int:
      return ElementType::int32;
    case c10::ScalarType::Long:
      return ElementType::int64;
    default:
      return ElementType::other;
  }
}

class TorchArray final : public ModelArray {
 public:
  explicit TorchArray(at::Tensor tensor)
      : tensor_(tensor.is_sparse() ? tensor.to_dense() : std::move(tensor)),
        shape_(tensor_.sizes().begin(), tensor_.sizes().end()),
        strides_(tensor_.strides().begin(), tensor_.strides().end()),
        type_(elementTypeOf(tensor_.scalar_type())) {}

  std::span<const int64_t> shape() const override { return shape_; }
  std::span<const int64_t> strides() const override { return strides_; }
  ElementType elementType() const override { return type_; }
  const void* data() const override { return tensor_.data_ptr(); }

  float element(std::span<const int64_t> index) const override {
    if (index.size() != shape_.size()) {
      throw AcousticModelError("an output element needs one index per dimension");
    }
    int64_t offset = 0;
    for (std::size_t k = 0; k < index.size(); ++k) {
      if (index[k] < 0 || index[k] >= shape_[k]) {
        throw AcousticModelError("an output element index is out of range");
      }
      offset += index[k] * strides_[k];
    }
    switch (tensor_.scalar_type()) {
      case c10::ScalarType::Float:
        return at(static_cast<const float*>(data()), offset);
      case c10::ScalarType::Double:
        return static_cast<float>(at(static_cast<const double*>(data()), offset));
      case c10::ScalarType::Half:
        return static_cast<float>(at(static_cast<const c10::Half*>(data()), offset));
      case c10::ScalarType::BFloat16:
        return static_cast<float>(at(static_cast<const c10::BFloat16*>(data()), offset));
      case c10::ScalarType::Int:
        return static_cast<float>(at(static_cast<const int32_t*>(data()), offset));
      case c10::ScalarType::Long:
        return static_cast<float>(at(static_cast<const int64_t*>(data()), offset));
      default: {
        std::vector<at::indexing::TensorIndex> indices(index.begin(), index.end());
        return tensor_.index(indices).item<float>();
      }
    }
  }

 private:
  template <typename T>
  static T at(const T* base, int64_t offset) {
    return base[offset];
  }

  at::Tensor tensor_;
  std::vector<int64_t> shape_;
  std::vector<int64_t> strides_;
  ElementType type_;
};

class TorchModel final : public LoadedModel {
 public:
  TorchModel(std::shared_ptr<torch::jit::Module> module, std::string method)
      : module_(std::move(module)), method_(std::move(method)) {}

  const std::string& method() const { return method_; }
  torch::jit::Method function() const { return module_->get_method(method_); }

 private:
  std::shared_ptr<torch::jit::Module> module_;
  std::string method_;
};

// The "logits" output of a method's result: the result itself when it is a tensor, or the
// "logits" entry of a dictionary result. Anything else has no such output.
std::optional<at::Tensor> logitsOf(const c10::IValue& result) {
  if (result.isTensor()) return result.toTensor();
  if (result.isGenericDict()) {
    for (const auto& entry : result.toGenericDict()) {
      if (entry.key().isString() && entry.key().toStringRef() == "logits" &&
          entry.value().isTensor()) {
        return entry.value().toTensor();
      }
    }
  }
  return std::nullopt;
}

class TorchRuntime final : public AcousticModelRuntime {
 protected:
  std::shared_ptr<const LoadedModel> loadImpl(const fs::path& location,
                                              const std::optional<std::string>& function) override {
    fs::path file = fs::is_directory(location) ? location / "model.pt" : location;
    std::string method = function.value_or("forward");
    std::shared_ptr<torch::jit::Module> module = moduleAt(file);
    if (!module->find_method(method)) {
      throw AcousticModelError(file.string() + ": the model has no function \"" + method + "\"");
    }
    return std::make_shared<TorchModel>(std::move(module), std::move(method));
  }

  std::unique_ptr<ModelArray> predictImpl(const LoadedModel& model,
                                          std::span<const float> audio) override {
    const auto* torchModel = dynamic_cast<const TorchModel*>(&model);
    if (torchModel == nullptr) throw AcousticModelError("the model was loaded by another runtime");
    try {
      c10::InferenceMode inference;
      // The input is only read, so the caller's samples are passed without a copy.
      at::Tensor input = torch::from_blob(const_cast<float*>(audio.data()),
                                          {1, static_cast<int64_t>(audio.size())}, at::kFloat);
      c10::IValue result = torchModel->function()({input});
      std::optional<at::Tensor> logits = logitsOf(result);
      if (!logits) return nullptr;
      // Only a CPU tensor has storage this process can read; a "meta" tensor has none at all.
      if (!logits->device().is_cpu()) {
        throw AcousticModelError("its \"logits\" output is on the " + logits->device().str() +
                                 " device, not the CPU");
      }
      return std::make_unique<TorchArray>(*logits);
    } catch (const std::exception& error) {
      throw AcousticModelError("The voice model failed on function \"" + torchModel->method() +
                               "\": " + describe(error));
    }
  }

 private:
  // The module in file, read on first use and shared by every function loaded from it.
  std::shared_ptr<torch::jit::Module> moduleAt(const fs::path& file) {
    if (auto found = modules_.find(file); found != modules_.end()) return found->second;
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
      throw AcousticModelError(file.string() + ": the model file is missing");
    }
    try {
      auto module = std::make_shared<torch::jit::Module>(torch::jit::load(file.string(), at::kCPU));
      module->eval();
      modules_.emplace(file, module);
      return module;
    } catch (const std::exception& loadError) {
      throw AcousticModelError(file.string() + ": not a usable TorchScript model (" +
                               describe(loadError) + ")");
    }
  }

  std::map<fs::path, std::shared_ptr<torch::jit::Module>> modules_;
};

}  // namespace
}  // namespace ruvelo

extern "C" {

__attribute__((visibility("default"))) int ruvelo_runtime_module_version() {
  return ruvelo::kRuntimeModuleVersion;
}

__attribute__((visibility("default"))) ruvelo::AcousticModelRuntime* ruvelo_create_runtime() {
  ruvelo::configureLibtorchOnce();
  return new ruvelo::TorchRuntime();
}
}
