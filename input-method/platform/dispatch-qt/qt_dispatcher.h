#pragma once
// Dispatch on Qt: main-thread tasks are queued invocations on a main-thread object (the
// application by default), delayed ones and the repeating timer are QTimers on the main thread,
// and the work queue is a SerialWorkQueue named "com.ruvelo.voice". Tasks still queued when the
// context object is destroyed are dropped by Qt.
//
// Threads: construct on the main thread (after the QCoreApplication); post* from any thread;
// scheduleRepeating on the main thread.

#include <QObject>
#include <QPointer>

#include "dispatch.h"
#include "serial_work_queue.h"

namespace ruvelo {

class QtDispatcher final : public Dispatcher {
 public:
  // `context` lives on the main thread; null means the QCoreApplication instance.
  explicit QtDispatcher(QObject* context = nullptr);
  ~QtDispatcher() override;

  bool onMainThread() const override;

 protected:
  void postMainImpl(DispatchDelay delay, DispatchTask task) override;
  void postWorkImpl(DispatchTask task) override;
  std::unique_ptr<RepeatingTimer> scheduleRepeatingImpl(DispatchDelay interval,
                                                        DispatchTask tick) override;

 private:
  QPointer<QObject> context_;
  SerialWorkQueue work_;
};

}  // namespace ruvelo
