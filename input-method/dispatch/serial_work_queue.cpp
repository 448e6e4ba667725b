/*
 * Runs posted tasks on one thread: posting appends under the mutex and wakes the thread, which
 * takes the front task, runs it unlocked and signals idle once nothing is left. Destruction drops
 * the waiting tasks, then joins.
 */
#include "serial_work_queue.h"

#include <pthread.h>

#include <utility>

namespace ruvelo {

// thread_ is declared last, so the mutex, conditions and flags exist before run() uses them.
SerialWorkQueue::SerialWorkQueue(std::string name)
    : thread_([this, name = std::move(name)] { run(name); }) {}

SerialWorkQueue::~SerialWorkQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void SerialWorkQueue::post(DispatchTask task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void SerialWorkQueue::waitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return stopping_ || (tasks_.empty() && !running_); });
}

void SerialWorkQueue::run(const std::string& name) {
  // Linux limits thread names to 15 bytes; keep the end, which says the most.
  std::string shortName = name.size() > 15 ? name.substr(name.size() - 15) : name;
  pthread_setname_np(pthread_self(), shortName.c_str());
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
    if (stopping_) break;
    DispatchTask task = std::move(tasks_.front());
    tasks_.pop_front();
    // Covers the time when the list is already empty but the popped task has not finished, so
    // waitIdle() keeps waiting.
    running_ = true;
    lock.unlock();
    task();
    task = nullptr;  // release captures before reporting idle
    lock.lock();
    running_ = false;
    if (tasks_.empty()) idle_.notify_all();
  }
  idle_.notify_all();
}

}  // namespace ruvelo
