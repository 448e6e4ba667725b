#pragma once
// The Linux pieces of the voice companion: Qt's dispatch, PulseAudio capture, MyanmarAsr over the
// user's own model folder when it is usable, else the bundle's resources (model_choice.h), the
// voice panel (the Qt Quick window with a display; without one, auxiliary text sent to the input
// method), the keyboard layout window (made when first asked for), and the link to the input
// method on the inherited socket. Makes the CompanionHost from them and keeps them alive as long
// as it.
//
// Five environment variables exist for the end-to-end tests and benchmarks only:
//   RUVELO_TEST_CAPTURE_FILE  an audio file played as if the microphone captured it (instead of
//                             PulseAudio), at RUVELO_TEST_CAPTURE_SPEED times real time (default 1)
//   RUVELO_TEST_RESOURCES     a folder holding the model, vocabulary and syllable pairs, used
//                             instead of the bundle's Resources (the user's folder still comes
//                             first when it is usable)
//   RUVELO_TEST_RECOGNISER_KEEP_ALIVE_MS
//                             how long an unused recogniser is kept (default 5 minutes), so that
//                             a benchmark can measure the memory after it was let go
//   RUVELO_TEST_RECOGNISER_DELAY_MS
//                             each transcription takes at least this long, so that a test finds
//                             the companion while it writes
//   RUVELO_TEST_SANDBOX_PROBE set to 1: the companion answers the sandbox probe of the voice link
//
// Thread: main thread only, after the Qt application exists.

#include <functional>
#include <memory>

#include "bundle.h"
#include "capture.h"
#include "companion_host.h"
#include "desktop_linux.h"
#include "layout_window.h"
#include "link_frames.h"
#include "qt_dispatcher.h"
#include "socket_stream.h"

namespace ruvelo::companion {

class CompanionPlatform {
 public:
  // `bundle` (may be null) supplies the recogniser's resources. `link` is the connected socket to
  // the input method (taken). `windows`: the process has a display. `quit` ends the program with
  // an exit status: 0 when the input method closed the link, 1 when it broke the link's rules.
  CompanionPlatform(const DirectoryBundle* bundle, int link, bool windows,
                    std::function<void(int status)> quit);
  ~CompanionPlatform();
  CompanionPlatform(const CompanionPlatform&) = delete;
  CompanionPlatform& operator=(const CompanionPlatform&) = delete;

 private:
  void send(const link::CompanionMessage& message);
  void received(std::span<const std::uint8_t> bytes);
  void showLayout();

  std::function<void(int)> quit_;
  QtDispatcher dispatch_;
  std::unique_ptr<CaptureBackend> capture_;
  AlwaysAuthorizedMicrophone permission_;
  std::unique_ptr<UrlOpener> urls_;
  std::unique_ptr<layout::LayoutWindow> layoutWindow_;
  link::EngineFrameReader reader_;
  std::unique_ptr<SocketStream> link_;
  // Declared last: the session goes before the services it runs on.
  std::unique_ptr<CompanionHost> host_;
};

}  // namespace ruvelo::companion
