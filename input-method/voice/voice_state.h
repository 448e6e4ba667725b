#pragma once
// VoiceState: what the voice panel shows, observed by the panel's view. The session writes it; the
// panel redraws from it; the typing keys read its phase.
//
// Every assignment of phase (even of an equal value) and every change of text schedules the resize
// step: a main-thread task 0.05 s later that calls onResize if one is set then. Each assignment
// schedules its own step, and the step keeps the state alive until it has run.
//
// Threads: main thread only (construction, reads, writes, observers, onResize).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dispatch.h"
#include "phase.h"

namespace ruvelo {

class VoiceState : public std::enable_shared_from_this<VoiceState> {
 public:
  static constexpr DispatchDelay kResizeDelay = std::chrono::milliseconds(50);

  // The published properties, as told to observers.
  enum class Property { phase, level, text };
  using Observer = std::function<void(Property)>;
  using ObserverId = std::uint64_t;

  // Phase idle, level 0, text "". The dispatcher must outlive the state's scheduled steps.
  static std::shared_ptr<VoiceState> create(Dispatcher& dispatch);

  const Phase& phase() const { return phase_; }
  float level() const { return level_; }
  const std::string& text() const { return text_; }

  // Each assignment notifies the observers (after the value has changed).
  void setPhase(Phase phase);
  void setLevel(float level);
  void setText(std::string text);

  // Called by the resize step; may be empty.
  std::function<void()> onResize;

  // Observers are told which property was assigned, in the order they were added.
  ObserverId observe(Observer observer);
  void unobserve(ObserverId id);

 private:
  explicit VoiceState(Dispatcher& dispatch) : dispatch_(dispatch) {}
  void scheduleResize();
  void notify(Property property);

  Dispatcher& dispatch_;
  Phase phase_;
  float level_ = 0.0f;
  std::string text_;
  std::vector<std::pair<ObserverId, Observer>> observers_;
  ObserverId nextObserver_ = 1;
};

}  // namespace ruvelo
