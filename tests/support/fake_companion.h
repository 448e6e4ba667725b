#pragma once
// A fake voice companion for the input method's side of voice typing: a CompanionLauncher whose
// launches are in-process companions the test speaks for. The test reads the engine's messages
// (decoded with the link's reader), answers with messages or raw bytes, ends the stream, or makes
// the companion stop reading. A connection the client drops counts as killed.
//
// Threads: main (test) thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "companion_launcher.h"
#include "link_frames.h"

namespace ruvelo::testing {

class FakeCompanion {
 public:
  explicit FakeCompanion(CompanionEvents events) : events_(std::move(events)) {}

  // The engine's messages so far.
  std::vector<link::EngineMessage> sent;
  // How many bytes the companion takes before it "stops reading".
  std::size_t unreadLimit = 1 << 20;
  std::size_t bytesTaken = 0;
  bool killed = false;

  void reply(const link::CompanionMessage& message) { replyBytes(link::frameOf(message)); }
  void replyBytes(std::span<const std::uint8_t> bytes) {
    if (!killed) events_.received(bytes);
  }
  void greet() { reply(link::Hello{}); }
  void report(std::uint32_t acknowledged, link::VoicePhase phase) {
    reply(link::PhaseReport{acknowledged, phase});
  }
  // The process went away.
  void end() {
    if (!killed) events_.ended();
  }

  bool take(std::span<const std::uint8_t> bytes) {
    if (bytesTaken + bytes.size() > unreadLimit) return false;
    bytesTaken += bytes.size();
    reader_.append(bytes);
    while (auto message = reader_.next()) sent.push_back(*message);
    return !reader_.fault();
  }

 private:
  CompanionEvents events_;
  link::EngineFrameReader reader_;
};

class FakeCompanionLauncher final : public CompanionLauncher {
 public:
  // Every companion launched, oldest first; they stay (killed or not) for the test to look at.
  std::vector<std::shared_ptr<FakeCompanion>> launched;
  bool failLaunches = false;

  std::unique_ptr<CompanionConnection> launch(CompanionEvents events) override {
    if (failLaunches) return nullptr;
    launched.push_back(std::make_shared<FakeCompanion>(std::move(events)));
    return std::make_unique<Connection>(launched.back());
  }

  FakeCompanion& latest() { return *launched.back(); }

 private:
  class Connection final : public CompanionConnection {
   public:
    explicit Connection(std::shared_ptr<FakeCompanion> companion)
        : companion_(std::move(companion)) {}
    ~Connection() override { companion_->killed = true; }
    bool send(std::span<const std::uint8_t> bytes) override { return companion_->take(bytes); }

   private:
    std::shared_ptr<FakeCompanion> companion_;
  };
};

}  // namespace ruvelo::testing
