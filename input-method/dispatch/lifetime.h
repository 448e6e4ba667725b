#pragma once
// Lifetime: lets callbacks and queued tasks hold an object without owning it. An object keeps a
// Lifetime member and hands out guarded callables; a guarded callable does nothing once the
// Lifetime has ended. Ending waits for guarded callables that are running on other threads, so
// after end() returns none of them touches the object again.
//
// Threads: guarded callables may run on any thread. end() (and the destructor) must not be called
// from inside one of the object's own guarded callables: it would wait for itself.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace ruvelo {

class Lifetime {
 public:
  Lifetime() : state_(std::make_shared<State>()) {}
  ~Lifetime() { end(); }
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  // Marks the object gone and waits until no guarded callable is running.
  void end() {
    std::unique_lock lock(state_->mutex);
    state_->alive = false;
    state_->idle.wait(lock, [&] { return state_->running == 0; });
  }

  // `f` wrapped so that it runs only while the object lives. Any arguments are passed on.
  template <class F>
  auto guard(F f) const {
    return [state = state_, f = std::move(f)](auto&&... args) mutable {
      Entry entry(*state);
      if (entry.entered) f(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable idle;
    bool alive = true;
    int running = 0;
  };

  struct Entry {
    explicit Entry(State& s) : state(s) {
      std::lock_guard lock(state.mutex);
      entered = state.alive;
      if (entered) ++state.running;
    }
    ~Entry() {
      if (!entered) return;
      std::lock_guard lock(state.mutex);
      if (--state.running == 0) state.idle.notify_all();
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    State& state;
    bool entered = false;
  };

  std::shared_ptr<State> state_;
};

}  // namespace ruvelo
