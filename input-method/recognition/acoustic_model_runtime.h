#pragma once
// The seam between the recogniser and the inference runtime that executes the acoustic model.
//
// The recogniser needs two operations: load a window model (the model resource's location, CPU
// only, a function name or none for the default function) and predict (input "audio", shape [1, W],
// 32-bit float; output "logits", a multi-dimensional array). The libtorch implementation lives in a
// separately loaded module (input-method/platform/runtime-torch); tests use an in-process fake.
//
// Everything here is defined in this header, so that an implementation compiled into a dlopen'ed
// module needs no symbol from the program that loads it.
//
// Threads: a runtime, its models and their outputs are used by one thread at a time (the voice
// session's work queue); none of them takes a lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ruvelo {

// Thrown by a runtime when a model cannot be loaded or run. The message says which model or
// function and why.
class AcousticModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Element types of a model output. Only float32 is read through raw storage; every other type is
// read one element at a time through ModelArray::element.
enum class ElementType { float32, float64, float16, int32, int64, other };

// A multi-dimensional array produced by a model.
class ModelArray {
 public:
  virtual ~ModelArray() = default;

  // Size of each dimension.
  virtual std::span<const int64_t> shape() const = 0;
  // Distance, in elements, between neighbours along each dimension; any values are allowed.
  virtual std::span<const int64_t> strides() const = 0;
  virtual ElementType elementType() const = 0;
  // The raw storage: element (i0, i1, ...) lies at sum(ik * strides()[k]) elements from here.
  virtual const void* data() const = 0;
  // One element, given one index per dimension, converted to a 32-bit float.
  virtual float element(std::span<const int64_t> index) const = 0;
};

// A model loaded for one function. Opaque to the recogniser; owned through shared_ptr so that the
// runtime may share one loaded file between the window functions of a model.
class LoadedModel {
 public:
  virtual ~LoadedModel() = default;
};

// The inference runtime. An implementation overrides the ...Impl hooks; callers use the public
// operations, which check what every implementation must respect.
class AcousticModelRuntime {
 public:
  virtual ~AcousticModelRuntime() = default;

  // Loads the model at location (the "MyanmarASR.mlmodelc" resource) for the CPU only, with the
  // named function, or the default function when function is nullopt. Throws AcousticModelError
  // (also when the model has no function of that name).
  std::shared_ptr<const LoadedModel> load(const std::filesystem::path& location,
                                          const std::optional<std::string>& function) {
    std::shared_ptr<const LoadedModel> model = loadImpl(location, function);
    if (!model) throw AcousticModelError(location.string() + ": the runtime returned no model");
    return model;
  }

  // Runs model on one input "audio" of shape [1, audio.size()]. Returns the output "logits", or
  // nullptr when the model produced no output of that name or it is not an array. Throws
  // AcousticModelError when the prediction fails.
  std::unique_ptr<ModelArray> predict(const LoadedModel& model, std::span<const float> audio) {
    if (audio.empty()) throw AcousticModelError("a model input needs at least one sample");
    return predictImpl(model, audio);
  }

 protected:
  virtual std::shared_ptr<const LoadedModel> loadImpl(
      const std::filesystem::path& location, const std::optional<std::string>& function) = 0;
  virtual std::unique_ptr<ModelArray> predictImpl(const LoadedModel& model,
                                                  std::span<const float> audio) = 0;
};

// Creates the runtime a recogniser uses; called once per recogniser, during its construction.
// Throws when no runtime is available (for example when the runtime module is missing).
using RuntimeFactory = std::function<std::unique_ptr<AcousticModelRuntime>()>;

}  // namespace ruvelo
