#pragma once
// Building blocks for dispatchers that keep their own main-thread task list: a list of tasks
// ordered by due time (first posted first among equal times) and a repeating timer made of tasks
// in such a list. Used by MainLoop and by the tests' manual dispatcher.
//
// Threads: TimedTasks is not synchronised; its owner guards it. The timer's ticks run wherever the
// owner runs due tasks (its main thread); invalidate is main-thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "dispatch.h"

namespace ruvelo {

class TimedTasks {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  void add(TimePoint due, DispatchTask task) { tasks_.emplace(Key{due, next_++}, std::move(task)); }

  // The first task due at or before `now`, removed from the list; empty when none is due.
  DispatchTask takeDue(TimePoint now) {
    auto first = tasks_.begin();
    if (first == tasks_.end() || first->first.due > now) return {};
    DispatchTask task = std::move(first->second);
    tasks_.erase(first);
    return task;
  }

  std::optional<TimePoint> nextDue() const {
    if (tasks_.empty()) return std::nullopt;
    return tasks_.begin()->first.due;
  }

  bool empty() const { return tasks_.empty(); }
  void clear() { tasks_.clear(); }

 private:
  struct Key {
    TimePoint due;
    std::uint64_t order;
    bool operator<(const Key& other) const {
      return due != other.due ? due < other.due : order < other.order;
    }
  };
  std::map<Key, DispatchTask> tasks_;
  std::uint64_t next_ = 0;
};

// A repeating timer driven through a task list: `schedule(due, task)` adds a task, `now()` reads
// the owner's clock. Each tick schedules the next one; ticks missed because the owner was busy
// are skipped (the next tick is the first interval boundary after now), as a run-loop timer does.
std::unique_ptr<RepeatingTimer> scheduleRepeatingTasks(
    std::function<void(TimedTasks::TimePoint, DispatchTask)> schedule,
    std::function<TimedTasks::TimePoint()> now, DispatchDelay interval, DispatchTask tick);

}  // namespace ruvelo
