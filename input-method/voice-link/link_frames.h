#pragma once
// The voice link's frames: each message travels as one frame of a byte stream,
//
//   payload length   u32, little-endian
//   frame type       u16, little-endian (FrameType)
//   payload          `payload length` bytes, laid out by the type
//
// A reader trusts nothing it is sent. As soon as a frame's header is in, its type must be one
// that may come from that side and its length one that the type allows, before a single payload
// byte is kept; the payload is then checked whole (texts must be valid UTF-8 without NUL, within
// their bound; numbers within their range) before the message is handed on. The first frame that
// breaks a rule ends the stream: the reader gives no further message and says why.
//
// Payloads: StartVoice, FinishVoice, CancelVoice: u32 command. ShowLayout, HideAuxiliaryText,
// RetireRequest: empty. ProbeSandbox: u16 port. Hello: u16 version. PhaseReport: u32
// acknowledged, u8 phase. FinalText, ShowAuxiliaryText: the UTF-8 bytes. SandboxReport: u8
// networkRefused, u8 programRefused (0 or 1 each).
//
// Thread: a reader belongs to one thread at a time; the functions are pure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link_messages.h"

namespace ruvelo::link {

inline constexpr std::size_t kFrameHeaderBytes = 6;

enum class FrameType : std::uint16_t {
  // engine to companion
  startVoice = 1,
  finishVoice = 2,
  cancelVoice = 3,
  showLayout = 4,
  probeSandbox = 5,
  // companion to engine
  hello = 101,
  phaseReport = 102,
  finalText = 103,
  showAuxiliaryText = 104,
  hideAuxiliaryText = 105,
  retireRequest = 106,
  sandboxReport = 107,
};

// The frame of a message, appended to `out`.
void appendFrame(std::vector<std::uint8_t>& out, const EngineMessage& message);
void appendFrame(std::vector<std::uint8_t>& out, const CompanionMessage& message);
template <class Message>
std::vector<std::uint8_t> frameOf(const Message& message) {
  std::vector<std::uint8_t> out;
  appendFrame(out, message);
  return out;
}

// `text` (valid UTF-8) in pieces of at most `most` bytes (at least 4), each ending on a character
// boundary: a text longer than its frame allows goes in several frames.
std::vector<std::string> piecesOf(std::string_view text, std::size_t most);

// Why a stream was given up.
enum class FrameFault : std::uint8_t {
  unknownType,  // a type that does not exist, or that may not come from this side
  badLength,    // a length the type does not allow
  badText,      // a text that is not UTF-8, or holds NUL
  badValue,     // a number out of its range
};
const char* describe(FrameFault fault);

// Reads the frames of one side from a byte stream: CompanionFrameReader reads what the companion
// sends (the engine's reader), EngineFrameReader what the engine sends (the companion's).
template <class Message>
class FrameReader {
 public:
  // The bytes that arrived next. Ignored once the stream has broken a rule.
  void append(std::span<const std::uint8_t> bytes);
  // The next whole message; nothing when its bytes have not all arrived or the stream has broken
  // a rule (then fault() says which).
  std::optional<Message> next();
  const std::optional<FrameFault>& fault() const { return fault_; }
  // Bytes received and not yet handed on as messages.
  std::size_t buffered() const { return buffer_.size() - start_; }

 private:
  std::optional<Message> fail(FrameFault fault);

  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;  // the first byte not yet handed on
  std::optional<FrameFault> fault_;
};

using CompanionFrameReader = FrameReader<CompanionMessage>;
using EngineFrameReader = FrameReader<EngineMessage>;

}  // namespace ruvelo::link
