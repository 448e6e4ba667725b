#pragma once
// MainLoop: a small event loop that is a complete Dispatcher without any toolkit: main-thread tasks
// and timers run inside run() on the thread that created the loop, and work runs on a
// SerialWorkQueue named "com.ruvelo.voice". Used by ruvelo-cli; the programs use Qt's dispatcher.
//
// Threads: construct and run() on the main thread; post*, quit from any thread.

#include <condition_variable>
#include <mutex>
#include <thread>

#include "dispatch.h"
#include "serial_work_queue.h"
#include "timed_tasks.h"

namespace ruvelo {

class MainLoop final : public Dispatcher {
 public:
  MainLoop();
  ~MainLoop() override;

  // Runs due tasks and timers until quit() is called; returns the code given to quit().
  int run();
  // Makes run() return after the task that is running now.
  void quit(int code = 0);

  bool onMainThread() const override;

 protected:
  void postMainImpl(DispatchDelay delay, DispatchTask task) override;
  void postWorkImpl(DispatchTask task) override;
  std::unique_ptr<RepeatingTimer> scheduleRepeatingImpl(DispatchDelay interval,
                                                        DispatchTask tick) override;

 private:
  void add(TimedTasks::TimePoint due, DispatchTask task);

  std::thread::id mainThread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  TimedTasks tasks_;
  bool quitting_ = false;
  int code_ = 0;
  SerialWorkQueue work_;
};

}  // namespace ruvelo
