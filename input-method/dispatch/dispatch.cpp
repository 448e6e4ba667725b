/*
 * Checks arguments before handing work to the Impl methods: empty tasks given to the post methods
 * are dropped, negative delays are clamped and a bad repeat interval is refused.
 */
#include "dispatch.h"

#include <stdexcept>
#include <utility>

namespace ruvelo {

namespace {

// A delay of -5 becomes zero, while a positive one passes unchanged.
DispatchDelay notNegative(DispatchDelay delay) {
  return delay < DispatchDelay::zero() ? DispatchDelay::zero() : delay;
}

}  // namespace

void Dispatcher::postMain(DispatchTask task) {
  if (task) postMainImpl(DispatchDelay::zero(), std::move(task));
}

void Dispatcher::postMainAfter(DispatchDelay delay, DispatchTask task) {
  if (task) postMainImpl(notNegative(delay), std::move(task));
}

void Dispatcher::postWork(DispatchTask task) {
  if (task) postWorkImpl(std::move(task));
}

std::unique_ptr<RepeatingTimer> Dispatcher::scheduleRepeating(DispatchDelay interval,
                                                              DispatchTask tick) {
  // Zero is refused here, unlike in a delay, where it means no wait.
  if (interval <= DispatchDelay::zero()) {
    throw std::invalid_argument("a repeating timer needs an interval above zero");
  }
  return scheduleRepeatingImpl(interval, std::move(tick));
}

}  // namespace ruvelo
