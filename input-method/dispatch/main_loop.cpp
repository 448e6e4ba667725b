/*
 * Keeps main-thread tasks in a list ordered by due time and sleeps on a condition variable until
 * the next one is due. Immediate posts, delayed posts and timer ticks all enter through one locked
 * insert that wakes the loop, so it works out its sleep afresh. Background work bypasses the list
 * and goes to the serial queue.
 */
#include "main_loop.h"

#include <utility>

namespace ruvelo {

MainLoop::MainLoop() : mainThread_(std::this_thread::get_id()), work_("com.ruvelo.voice") {}

MainLoop::~MainLoop() = default;

int MainLoop::run() {
  std::unique_lock lock(mutex_);
  quitting_ = false;
  while (!quitting_) {
    TimedTasks::TimePoint now = TimedTasks::Clock::now();
    if (DispatchTask task = tasks_.takeDue(now)) {
      // Tasks run unlocked because they may post more tasks or call quit(), and both take mutex_.
      lock.unlock();
      task();
      // Destroys the captures before relocking, since their destructors may post too.
      task = nullptr;
      lock.lock();
      continue;
    }
    if (auto next = tasks_.nextDue()) {
      wake_.wait_until(lock, *next);
    } else {
      wake_.wait(lock);
    }
  }
  return code_;
}

void MainLoop::quit(int code) {
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
    code_ = code;
  }
  wake_.notify_all();
}

bool MainLoop::onMainThread() const { return std::this_thread::get_id() == mainThread_; }

void MainLoop::add(TimedTasks::TimePoint due, DispatchTask task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.add(due, std::move(task));
  }
  wake_.notify_all();
}

void MainLoop::postMainImpl(DispatchDelay delay, DispatchTask task) {
  add(TimedTasks::Clock::now() + delay, std::move(task));
}

void MainLoop::postWorkImpl(DispatchTask task) { work_.post(std::move(task)); }

std::unique_ptr<RepeatingTimer> MainLoop::scheduleRepeatingImpl(DispatchDelay interval,
                                                                DispatchTask tick) {
  return scheduleRepeatingTasks(
      [this](TimedTasks::TimePoint due, DispatchTask task) { add(due, std::move(task)); },
      [] { return TimedTasks::Clock::now(); }, interval, std::move(tick));
}

}  // namespace ruvelo
