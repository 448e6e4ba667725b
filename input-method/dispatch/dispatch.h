#pragma once
// Dispatch: how the voice session moves work between threads. Three services, all behind one seam:
//   - tasks posted to the main thread, now or after a delay;
//   - one serial work queue (tasks run one at a time, in the order posted, off the main thread);
//   - a repeating timer on the main thread.
// The programs use Qt's implementation (platform/dispatch-qt), ruvelo-cli a small event loop
// (MainLoop), the tests a manual clock (tests/support).
//
// Threads: postMain, postMainAfter and postWork may be called from any thread.
// scheduleRepeating and the timer's invalidate are main-thread only; ticks run on the main thread.

#include <chrono>
#include <functional>
#include <memory>

namespace ruvelo {

using DispatchTask = std::function<void()>;
using DispatchDelay = std::chrono::nanoseconds;

// A repeating timer. Destroying it invalidates it.
class RepeatingTimer {
 public:
  virtual ~RepeatingTimer() = default;
  // Stops the timer: no tick starts after this returns. Main thread only; safe to call twice.
  virtual void invalidate() = 0;
};

class Dispatcher {
 public:
  virtual ~Dispatcher() = default;

  // Runs `task` on the main thread after the tasks already posted there.
  void postMain(DispatchTask task);
  // Runs `task` on the main thread once `delay` has passed (a negative delay counts as none).
  void postMainAfter(DispatchDelay delay, DispatchTask task);
  // Runs `task` on the serial work queue after the work already posted.
  void postWork(DispatchTask task);
  // Calls `tick` on the main thread every `interval` until the timer is invalidated or destroyed.
  // The first tick comes one interval from now.
  std::unique_ptr<RepeatingTimer> scheduleRepeating(DispatchDelay interval, DispatchTask tick);

  // True on the thread that runs main-thread tasks.
  virtual bool onMainThread() const = 0;

 protected:
  virtual void postMainImpl(DispatchDelay delay, DispatchTask task) = 0;
  virtual void postWorkImpl(DispatchTask task) = 0;
  virtual std::unique_ptr<RepeatingTimer> scheduleRepeatingImpl(DispatchDelay interval,
                                                                DispatchTask tick) = 0;
};

}  // namespace ruvelo
