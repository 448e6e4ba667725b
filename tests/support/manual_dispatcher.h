#pragma once
// ManualDispatcher: a deterministic Dispatcher for tests. Time stands still until the test advances
// a fake clock; main-thread tasks and timer ticks run only inside runMain/advance/settle, on the
// test's thread (the "main thread" is the thread that created the dispatcher). The work queue
// either waits for the test to run it step by step (Work::manual) or runs on a real serial thread
// (Work::thread, for tests of the cross-thread paths and ThreadSanitizer runs).
//
// Threads: post* from any thread; everything else on the creating thread.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "dispatch.h"
#include "serial_work_queue.h"
#include "timed_tasks.h"

namespace ruvelo::testing {

class ManualDispatcher final : public Dispatcher {
 public:
  enum class Work { manual, thread };
  using TimePoint = TimedTasks::TimePoint;

  explicit ManualDispatcher(Work work = Work::manual);
  ~ManualDispatcher() override;

  // Time since the dispatcher was made.
  DispatchDelay elapsed() const;

  // Runs the main-thread tasks that are due now, including the ones they post for now. Returns how
  // many ran.
  int runMain();
  // Moves the clock forward by `by`, stopping at each due time on the way to run what is due then.
  // Work is not run (in Work::thread mode it runs on its own).
  void advance(DispatchDelay by);

  // Work::manual: runs the oldest waiting work task on this thread; false when there is none.
  bool runWorkStep();
  // Work::manual: runs work until none waits. Work::thread: waits until the queue is idle.
  void runWork();
  // Work::manual: how many work tasks wait.
  std::size_t pendingWork() const;
  // Runs work and due main tasks alternately until neither has anything left; the clock stays.
  void settle();

  bool onMainThread() const override;

 protected:
  void postMainImpl(DispatchDelay delay, DispatchTask task) override;
  void postWorkImpl(DispatchTask task) override;
  std::unique_ptr<RepeatingTimer> scheduleRepeatingImpl(DispatchDelay interval,
                                                        DispatchTask tick) override;

 private:
  TimePoint now() const;
  void add(TimePoint due, DispatchTask task);
  DispatchTask takeDue();

  const std::thread::id mainThread_;
  const Work workMode_;
  mutable std::mutex mutex_;
  TimePoint now_{};
  TimedTasks main_;
  std::deque<DispatchTask> work_;                // Work::manual
  std::unique_ptr<SerialWorkQueue> workThread_;  // Work::thread
};

}  // namespace ruvelo::testing
