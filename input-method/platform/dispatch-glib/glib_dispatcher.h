#pragma once
// Dispatch on GLib: main-thread tasks and the repeating timer are sources of the default main
// context (idle sources, or timeouts for delayed tasks), and the work queue is a SerialWorkQueue
// named "com.ruvelo.voice", started at the first work posted. Tasks still queued when the
// dispatcher is destroyed are dropped.
//
// Threads: construct on the thread that runs the default main context (the main thread); post*
// from any thread; scheduleRepeating on the main thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "dispatch.h"
#include "serial_work_queue.h"

namespace ruvelo {

class GlibDispatcher final : public Dispatcher {
 public:
  GlibDispatcher();
  ~GlibDispatcher() override;
  GlibDispatcher(const GlibDispatcher&) = delete;
  GlibDispatcher& operator=(const GlibDispatcher&) = delete;

  bool onMainThread() const override;

 protected:
  void postMainImpl(DispatchDelay delay, DispatchTask task) override;
  void postWorkImpl(DispatchTask task) override;
  std::unique_ptr<RepeatingTimer> scheduleRepeatingImpl(DispatchDelay interval,
                                                        DispatchTask tick) override;

 private:
  std::thread::id mainThread_;
  // False once the dispatcher is gone: sources still queued then do nothing.
  std::shared_ptr<std::atomic<bool>> alive_;
  std::mutex workMutex_;
  std::unique_ptr<SerialWorkQueue> work_;
};

}  // namespace ruvelo
