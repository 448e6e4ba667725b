#pragma once
// GLib's default main context run by fcitx5's event loop, inside the fcitx5 daemon, so that the
// pieces of the input method built on GLib (its dispatch, the companion's socket and child watch)
// work in the addon as they do in RuveloInput. Each cycle is GLib's own: prepare and query give
// the descriptors and the timeout, which become fcitx5 I/O and timer sources; when one fires, GLib
// checks and dispatches, and the next cycle is prepared. A task posted from another thread wakes
// the context's own descriptor, and so the loop.
//
// Thread: the thread that runs fcitx5's event loop (its main thread). The context is acquired for
// the object's lifetime: no other thread may iterate it.

#include <glib.h>

#include <fcitx-utils/event.h>

#include <memory>
#include <vector>

namespace ruvelo::fcitx5 {

class GlibOnFcitx {
 public:
  explicit GlibOnFcitx(fcitx::EventLoop& loop);
  ~GlibOnFcitx();
  GlibOnFcitx(const GlibOnFcitx&) = delete;
  GlibOnFcitx& operator=(const GlibOnFcitx&) = delete;

  // Whether the default context was free to acquire (no other loop runs it in this process).
  bool running() const { return acquired_; }

 private:
  void cycle();
  void prepare();
  void watch(const std::vector<GPollFD>& wanted);

  fcitx::EventLoop& loop_;
  GMainContext* context_;
  bool acquired_ = false;
  gint priority_ = 0;
  std::vector<GPollFD> fds_;
  std::vector<std::unique_ptr<fcitx::EventSourceIO>> watches_;
  // One cycle after the sources that fired: persistent, enabled once at a time.
  std::unique_ptr<fcitx::EventSource> next_;
  std::unique_ptr<fcitx::EventSourceTime> timer_;
};

}  // namespace ruvelo::fcitx5
