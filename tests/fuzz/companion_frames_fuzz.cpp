// What the companion process sends the input method, as the input method reads it: the frame
// reader alone, then the same bytes through the engine's voice client. The first byte chooses how
// the rest is cut into the pieces that arrive (1 to 256 bytes each).
// Properties of the reader: every message handed on is exactly the frame it was read from (written
// again, it gives the same bytes), nothing is handed on after a fault, and the reader never keeps
// more than one piece and one longest frame.
// Properties of the client: whatever arrives, it never crashes; every text it types or shows is
// valid UTF-8 within its frame's bound; once it has ended the companion it takes no more of its
// bytes, and it has told the user, unless the companion retired (then a fresh one is started).

#include <unicode/utf8.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "link_frames.h"
#include "voice_client.h"

namespace {

using namespace ruvelo;
using namespace ruvelo::link;

constexpr std::size_t kLongestFrame = kFrameHeaderBytes + kMaxFinalTextBytes;
constexpr const char* kStopped = "stopped";

bool isUtf8(const std::string& text) {
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    if (c <= 0) return false;
  }
  return true;
}

void checkReader(std::span<const std::uint8_t> stream, std::size_t piece) {
  CompanionFrameReader reader;
  std::size_t consumed = 0;  // bytes of the stream handed on as messages
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const bool faultedBefore = reader.fault().has_value();
    reader.append(stream.subspan(at, std::min(piece, stream.size() - at)));
    FUZZ_CHECK(reader.buffered() <= piece + kLongestFrame);
    while (std::optional<CompanionMessage> message = reader.next()) {
      FUZZ_CHECK(!faultedBefore);
      const std::vector<std::uint8_t> again = frameOf(*message);
      FUZZ_CHECK(consumed + again.size() <= stream.size());
      FUZZ_CHECK(std::equal(again.begin(), again.end(), stream.begin() + consumed));
      consumed += again.size();
    }
    if (reader.fault()) FUZZ_CHECK(reader.buffered() == 0);
  }
}

// Main-thread tasks kept until the end, when they all run (time passes).
class QueuedDispatcher final : public Dispatcher {
 public:
  bool onMainThread() const override { return true; }
  void runAll() {
    while (!tasks_.empty()) {
      DispatchTask task = std::move(tasks_.front());
      tasks_.pop_front();
      task();
    }
  }

 protected:
  void postMainImpl(DispatchDelay, DispatchTask task) override {
    tasks_.push_back(std::move(task));
  }
  void postWorkImpl(DispatchTask task) override { tasks_.push_back(std::move(task)); }
  std::unique_ptr<RepeatingTimer> scheduleRepeatingImpl(DispatchDelay, DispatchTask) override {
    return nullptr;
  }

 private:
  std::deque<DispatchTask> tasks_;
};

// One companion at a time, whose received bytes the target delivers.
class Launcher final : public CompanionLauncher {
 public:
  std::unique_ptr<CompanionConnection> launch(CompanionEvents events) override {
    ++launches;
    received = std::move(events.received);
    alive = std::make_shared<bool>(true);
    return std::make_unique<Connection>(alive);
  }

  int launches = 0;
  std::function<void(std::span<const std::uint8_t>)> received;
  std::shared_ptr<bool> alive;

 private:
  class Connection final : public CompanionConnection {
   public:
    explicit Connection(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
    ~Connection() override { *alive_ = false; }
    bool send(std::span<const std::uint8_t>) override { return true; }

   private:
    std::shared_ptr<bool> alive_;
  };
};

void checkClient(std::span<const std::uint8_t> stream, std::size_t piece) {
  QueuedDispatcher dispatch;
  Launcher launcher;
  std::optional<std::string> shown;
  bool told = false;
  {
    VoiceClient client(VoiceClientServices{
        .dispatch = dispatch,
        .companions = launcher,
        .type =
            [](std::string_view text) {
              FUZZ_CHECK(text.size() <= kMaxFinalTextBytes && isUtf8(std::string(text)));
            },
        .auxiliaryText =
            [&](const std::optional<std::string>& text) {
              shown = text;
              if (text == kStopped) told = true;
              if (text) FUZZ_CHECK(text->size() <= kMaxAuxiliaryTextBytes && isUtf8(*text));
            },
        .phaseChanged = [] {},
        .stoppedText = kStopped,
        .log = {},
    });
    client.start();
    const std::shared_ptr<bool> alive = launcher.alive;
    for (std::size_t at = 0; at < stream.size() && *alive; at += piece) {
      launcher.received(stream.subspan(at, std::min(piece, stream.size() - at)));
      // The keys keep working whatever the companion says.
      if (client.isListening()) client.finish();
    }
    const bool retired = !*alive && !told;
    client.cancel();
    dispatch.runAll();  // the answer times pass
    FUZZ_CHECK(launcher.launches == (retired ? 2 : 1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = std::size_t{data[0]} + 1;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  checkReader(stream, piece);
  checkClient(stream, piece);
  return 0;
}
