#pragma once
// What the input controller needs of the voice typing session: whether it listens, and the three
// commands. The voice session (or, in the input method, its client side) implements it and is
// handed to the controllers through their host (input_host.h); without one, the voice keys and
// menu item do not exist.
//
// Thread: main thread only.

namespace ruvelo {

class VoiceControl {
 public:
  virtual ~VoiceControl() = default;

  virtual bool isListening() const = 0;
  virtual void start() = 0;
  virtual void finish() = 0;
  virtual void cancel() = 0;
};

}  // namespace ruvelo
