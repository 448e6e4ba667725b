#pragma once
// SerialWorkQueue: one background thread that runs posted tasks one at a time, in posting order.
// The voice session's "com.ruvelo.voice" queue in every dispatcher that runs work on a real thread.
//
// Threads: post and waitIdle from any thread but the queue's own; the destructor from the thread
// that owns the queue. Tasks still waiting when the queue is destroyed are dropped; the running one
// is finished first.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "dispatch.h"

namespace ruvelo {

class SerialWorkQueue {
 public:
  // `name` labels the thread (as far as the system allows) for debuggers and profilers.
  explicit SerialWorkQueue(std::string name);
  ~SerialWorkQueue();
  SerialWorkQueue(const SerialWorkQueue&) = delete;
  SerialWorkQueue& operator=(const SerialWorkQueue&) = delete;

  void post(DispatchTask task);
  // Blocks until every task posted so far (and any they post) has run.
  void waitIdle();

 private:
  void run(const std::string& name);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<DispatchTask> tasks_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ruvelo
