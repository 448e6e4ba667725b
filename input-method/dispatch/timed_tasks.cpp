/*
 * Builds a repeating timer out of one-shot tasks, each of which queues its successor before
 * calling the tick. The queued task and the timer handle share one state object, so a task that
 * comes due after invalidation still has valid memory to look at, sees the cleared flag and queues
 * nothing more.
 */
#include "timed_tasks.h"

namespace ruvelo {

namespace {

struct TimerState {
  std::function<void(TimedTasks::TimePoint, DispatchTask)> schedule;
  std::function<TimedTasks::TimePoint()> now;
  DispatchDelay interval;
  DispatchTask tick;
  bool valid = true;
};

void scheduleTick(const std::shared_ptr<TimerState>& state, TimedTasks::TimePoint due) {
  state->schedule(due, [state, due] {
    if (!state->valid) return;
    TimedTasks::TimePoint next = due + state->interval;
    TimedTasks::TimePoint now = state->now();
    // Skips missed ticks but stays on the original grid. With interval 10, due 100 and now 125,
    // next is 110, then 110 + (15 / 10 + 1) * 10 = 130.
    if (next <= now) next += ((now - next) / state->interval + 1) * state->interval;
    scheduleTick(state, next);
    state->tick();
  });
}

class TaskTimer final : public RepeatingTimer {
 public:
  explicit TaskTimer(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}
  ~TaskTimer() override { invalidate(); }
  void invalidate() override {
    if (!state_->valid) return;
    state_->valid = false;
    state_->tick = nullptr;  // release what the tick holds now, not at the next due time
  }

 private:
  std::shared_ptr<TimerState> state_;
};

}  // namespace

std::unique_ptr<RepeatingTimer> scheduleRepeatingTasks(
    std::function<void(TimedTasks::TimePoint, DispatchTask)> schedule,
    std::function<TimedTasks::TimePoint()> now, DispatchDelay interval, DispatchTask tick) {
  auto state = std::make_shared<TimerState>();
  state->schedule = std::move(schedule);
  state->now = std::move(now);
  state->interval = interval;
  state->tick = std::move(tick);
  scheduleTick(state, state->now() + interval);
  return std::make_unique<TaskTimer>(state);
}

}  // namespace ruvelo
