/*
 * Splits one GLib main context iteration over fcitx5 event sources. prepare() asks GLib what to
 * wait for, watch() registers the descriptors, and a descriptor or the timer arms next_, whose
 * cycle() checks, dispatches and prepares again. priority_ and fds_ carry each prepare's result to
 * the following check.
 */
#include "glib_on_fcitx.h"

#include <time.h>

#include <cstdint>

namespace ruvelo::fcitx5 {
namespace {

fcitx::IOEventFlags toFcitx(gushort events) {
  fcitx::IOEventFlags flags;
  if (events & G_IO_IN) flags |= fcitx::IOEventFlag::In;
  if (events & G_IO_OUT) flags |= fcitx::IOEventFlag::Out;
  if (events & G_IO_ERR) flags |= fcitx::IOEventFlag::Err;
  if (events & G_IO_HUP) flags |= fcitx::IOEventFlag::Hup;
  return flags;
}

gushort toGlib(fcitx::IOEventFlags flags) {
  gushort events = 0;
  if (flags & fcitx::IOEventFlag::In) events |= G_IO_IN;
  if (flags & fcitx::IOEventFlag::Out) events |= G_IO_OUT;
  if (flags & fcitx::IOEventFlag::Err) events |= G_IO_ERR;
  if (flags & fcitx::IOEventFlag::Hup) events |= G_IO_HUP;
  return events;
}

bool sameDescriptors(const std::vector<GPollFD>& a, const std::vector<GPollFD>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].fd != b[i].fd || a[i].events != b[i].events) return false;
  }
  return true;
}

}  // namespace

GlibOnFcitx::GlibOnFcitx(fcitx::EventLoop& loop)
    : loop_(loop), context_(g_main_context_ref(g_main_context_default())) {
  acquired_ = g_main_context_acquire(context_) != FALSE;
  // Without ownership the context is left alone: next_ and timer_ stay null and no cycle starts.
  if (!acquired_) return;
  next_ = loop_.addDeferEvent([this](fcitx::EventSource*) {
    cycle();
    return true;
  });
  next_->setEnabled(false);
  timer_ = loop_.addTimeEvent(CLOCK_MONOTONIC, 0, 0, [this](fcitx::EventSourceTime*, uint64_t) {
    next_->setOneShot();
    return true;
  });
  timer_->setEnabled(false);
  prepare();
}

GlibOnFcitx::~GlibOnFcitx() {
  // The I/O and timer callbacks use next_, so their sources go before it.
  watches_.clear();
  timer_.reset();
  next_.reset();
  if (acquired_) g_main_context_release(context_);
  g_main_context_unref(context_);
}

void GlibOnFcitx::cycle() {
  if (g_main_context_check(context_, priority_, fds_.data(), static_cast<gint>(fds_.size()))) {
    g_main_context_dispatch(context_);
  }
  prepare();
}

void GlibOnFcitx::prepare() {
  const bool ready = g_main_context_prepare(context_, &priority_) != FALSE;
  std::vector<GPollFD> wanted(fds_.size() < 8 ? 8 : fds_.size());
  gint timeout = -1;
  gint count = 0;
  // The query returns the number of descriptors needed, even beyond the array: with 10 for 8
  // slots, the vector grows to 10 and the second pass fills it.
  while (true) {
    count = g_main_context_query(context_, priority_, &timeout, wanted.data(),
                                 static_cast<gint>(wanted.size()));
    if (static_cast<std::size_t>(count) <= wanted.size()) break;
    wanted.resize(static_cast<std::size_t>(count));
  }
  wanted.resize(static_cast<std::size_t>(count));
  watch(wanted);
  if (ready || timeout == 0) {
    next_->setOneShot();
  } else if (timeout > 0) {
    // GLib's timeout is in milliseconds, fcitx5's clock in microseconds: 250 becomes now + 250000.
    timer_->setTime(fcitx::now(CLOCK_MONOTONIC) + static_cast<uint64_t>(timeout) * 1000);
    timer_->setOneShot();
  } else {
    // A timeout of -1 means no deadline: only a descriptor starts the next cycle.
    timer_->setEnabled(false);
  }
}

void GlibOnFcitx::watch(const std::vector<GPollFD>& wanted) {
  if (sameDescriptors(wanted, fds_)) {
    for (GPollFD& fd : fds_) fd.revents = 0;
    return;
  }
  // Reached from the constructor or next_'s callback, not from an I/O callback, so no source is
  // destroyed while its own callback runs.
  watches_.clear();
  fds_ = wanted;
  for (std::size_t i = 0; i < fds_.size(); ++i) {
    fds_[i].revents = 0;
    watches_.push_back(loop_.addIOEvent(
        fds_[i].fd, toFcitx(fds_[i].events),
        [this, i](fcitx::EventSourceIO*, int, fcitx::IOEventFlags flags) {
          // Results accumulate by index until next_ runs, so several descriptors can share one
          // check.
          if (i < fds_.size()) fds_[i].revents = static_cast<gushort>(fds_[i].revents | toGlib(flags));
          next_->setOneShot();
          return true;
        }));
  }
}

}  // namespace ruvelo::fcitx5
