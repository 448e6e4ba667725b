/*
 * Turns link messages into length-prefixed frames appended to a byte vector, and cuts a received
 * byte stream back into messages. Writing goes from appendFrame through std::visit to the write
 * overload for the message, which fills a FrameWriter. Reading goes from FrameReader::append,
 * which collects bytes, to next, which checks the header against a table of length rules and then
 * decodes the payload. The decoders index the payload without looking at its size, so they rely on
 * that check having passed. The first fault stays in the reader, and after it append and next do
 * nothing.
 */
#include "link_frames.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>

namespace ruvelo::link {
namespace {

// --- writing ---

class FrameWriter {
 public:
  // `out` may already hold earlier frames, so the frame's own beginning is kept. It is an index,
  // not a pointer, because growing the vector can move its bytes.
  FrameWriter(std::vector<std::uint8_t>& out, FrameType type) : out_(out), start_(out.size()) {
    u32(0);  // the length, filled in by the destructor
    u16(static_cast<std::uint16_t>(type));
  }
  // The frame is complete only once the writer is destroyed. A PhaseReport written to an empty
  // vector makes it 11 bytes long; 11 - 0 - 6 gives 5, stored as 05 00 00 00.
  ~FrameWriter() {
    const auto length = static_cast<std::uint32_t>(out_.size() - start_ - kFrameHeaderBytes);
    for (std::size_t i = 0; i < 4; ++i) {
      out_[start_ + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
  }
  // A copy would run the destructor a second time on the same frame, so copying is ruled out.
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  void u8(std::uint8_t value) { out_.push_back(value); }
  // Low byte first: 0x0102 goes out as 02 01. u32 relies on this order when it sends its low half
  // first.
  void u16(std::uint16_t value) {
    u8(static_cast<std::uint8_t>(value));
    u8(static_cast<std::uint8_t>(value >> 8));
  }
  void u32(std::uint32_t value) {
    u16(static_cast<std::uint16_t>(value));
    u16(static_cast<std::uint16_t>(value >> 16));
  }
  void bytes(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t start_;
};

void write(std::vector<std::uint8_t>& out, const StartVoice& m) {
  FrameWriter(out, FrameType::startVoice).u32(m.command);
}
void write(std::vector<std::uint8_t>& out, const FinishVoice& m) {
  FrameWriter(out, FrameType::finishVoice).u32(m.command);
}
void write(std::vector<std::uint8_t>& out, const CancelVoice& m) {
  FrameWriter(out, FrameType::cancelVoice).u32(m.command);
}
void write(std::vector<std::uint8_t>& out, const ShowLayout&) {
  // The temporary writes the header and is destroyed at the semicolon, which leaves a frame of
  // length 0.
  FrameWriter(out, FrameType::showLayout);
}
void write(std::vector<std::uint8_t>& out, const ProbeSandbox& m) {
  FrameWriter(out, FrameType::probeSandbox).u16(m.port);
}
void write(std::vector<std::uint8_t>& out, const Hello& m) {
  FrameWriter(out, FrameType::hello).u16(m.version);
}
void write(std::vector<std::uint8_t>& out, const PhaseReport& m) {
  FrameWriter frame(out, FrameType::phaseReport);
  frame.u32(m.acknowledged);
  frame.u8(static_cast<std::uint8_t>(m.phase));
}
void write(std::vector<std::uint8_t>& out, const FinalText& m) {
  // The text must already be within kMaxFinalTextBytes, since the reader answers a longer one with
  // badLength and ends the stream. piecesOf can split it beforehand.
  FrameWriter(out, FrameType::finalText).bytes(m.text);
}
void write(std::vector<std::uint8_t>& out, const ShowAuxiliaryText& m) {
  FrameWriter(out, FrameType::showAuxiliaryText).bytes(m.text);
}
void write(std::vector<std::uint8_t>& out, const HideAuxiliaryText&) {
  FrameWriter(out, FrameType::hideAuxiliaryText);
}
void write(std::vector<std::uint8_t>& out, const RetireRequest&) {
  FrameWriter(out, FrameType::retireRequest);
}
void write(std::vector<std::uint8_t>& out, const SandboxReport& m) {
  FrameWriter frame(out, FrameType::sandboxReport);
  frame.u8(m.networkRefused ? 1 : 0);
  frame.u8(m.programRefused ? 1 : 0);
}

// --- reading ---

// The lengths a frame type allows, and whether it may come from the side being read.
struct LengthRule {
  FrameType type;
  // Both bounds are inclusive; equal ones fix the length exactly.
  std::size_t shortest;
  std::size_t longest;
};

// Each length must cover what decodeEngine reads for that type. A type left out of this table is
// refused as unknownType before its decoder case is reached.
constexpr LengthRule kEngineFrames[] = {
    {FrameType::startVoice, 4, 4}, {FrameType::finishVoice, 4, 4},  {FrameType::cancelVoice, 4, 4},
    {FrameType::showLayout, 0, 0}, {FrameType::probeSandbox, 2, 2},
};

constexpr LengthRule kCompanionFrames[] = {
    {FrameType::hello, 2, 2},
    {FrameType::phaseReport, 5, 5},
    {FrameType::finalText, 0, kMaxFinalTextBytes},
    {FrameType::showAuxiliaryText, 0, kMaxAuxiliaryTextBytes},
    {FrameType::hideAuxiliaryText, 0, 0},
    {FrameType::retireRequest, 0, 0},
    {FrameType::sandboxReport, 2, 2},
};

template <class Message>
std::span<const LengthRule> rulesFor() {
  // The message type stands for the direction, so a companion frame sent to the engine's side
  // finds no rule and is refused.
  if constexpr (std::is_same_v<Message, EngineMessage>) {
    return kEngineFrames;
  } else {
    return kCompanionFrames;
  }
}

std::uint32_t readU32(const std::uint8_t* p) {
  // Each byte is widened before the shift, because a byte promoted to a signed int could overflow
  // when shifted by 24. The caller guarantees four readable bytes.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t readU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// True when `bytes` are well-formed UTF-8 without NUL.
bool isCleanUtf8(std::span<const std::uint8_t> bytes) {
  // U8_NEXT works with signed 32-bit offsets. The length rules cap a text at 64 KiB, so the cast
  // loses nothing.
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    // Moves `i` past the bytes it reads even when they are ill-formed, so the loop always ends. An
    // empty text never enters it and passes.
    U8_NEXT(bytes.data(), i, length, c);
    if (c <= 0) return false;  // ill-formed (negative) or NUL
  }
  return true;
}

std::variant<EngineMessage, FrameFault> decodeEngine(FrameType type,
                                                     std::span<const std::uint8_t> p) {
  switch (type) {
    case FrameType::startVoice:
      return EngineMessage(StartVoice{readU32(p.data())});
    case FrameType::finishVoice:
      return EngineMessage(FinishVoice{readU32(p.data())});
    case FrameType::cancelVoice:
      return EngineMessage(CancelVoice{readU32(p.data())});
    case FrameType::showLayout:
      return EngineMessage(ShowLayout{});
    case FrameType::probeSandbox:
      return EngineMessage(ProbeSandbox{readU16(p.data())});
    default:
      return FrameFault::unknownType;
  }
}

std::optional<bool> flag(std::uint8_t byte) {
  if (byte > 1) return std::nullopt;
  return byte == 1;
}

std::variant<CompanionMessage, FrameFault> decodeCompanion(FrameType type,
                                                           std::span<const std::uint8_t> p) {
  // Copies the bytes, because `p` points into the reader's buffer, which a later append may move
  // or overwrite.
  const auto text = [&] { return std::string(p.begin(), p.end()); };
  switch (type) {
    case FrameType::hello:
      return CompanionMessage(Hello{readU16(p.data())});
    case FrameType::phaseReport:
      // Checked before the cast, so no VoicePhase outside the enumerators is made: 3 passes, 4 is
      // a badValue.
      if (p[4] > kLastVoicePhase) return FrameFault::badValue;
      return CompanionMessage(PhaseReport{readU32(p.data()), static_cast<VoicePhase>(p[4])});
    case FrameType::finalText:
      if (!isCleanUtf8(p)) return FrameFault::badText;
      return CompanionMessage(FinalText{text()});
    case FrameType::showAuxiliaryText:
      if (!isCleanUtf8(p)) return FrameFault::badText;
      return CompanionMessage(ShowAuxiliaryText{text()});
    case FrameType::hideAuxiliaryText:
      return CompanionMessage(HideAuxiliaryText{});
    case FrameType::retireRequest:
      return CompanionMessage(RetireRequest{});
    case FrameType::sandboxReport: {
      const std::optional<bool> network = flag(p[0]);
      const std::optional<bool> program = flag(p[1]);
      // Tests whether each byte was 0 or 1, not what it said; a flag holding false passes.
      if (!network || !program) return FrameFault::badValue;
      return CompanionMessage(SandboxReport{*network, *program});
    }
    default:
      return FrameFault::unknownType;
  }
}

template <class Message>
std::variant<Message, FrameFault> decode(FrameType type, std::span<const std::uint8_t> payload) {
  // The branch not taken must be discarded at compile time, since its result holds the other
  // side's message type and would not convert.
  if constexpr (std::is_same_v<Message, EngineMessage>) {
    return decodeEngine(type, payload);
  } else {
    return decodeCompanion(type, payload);
  }
}

}  // namespace

void appendFrame(std::vector<std::uint8_t>& out, const EngineMessage& message) {
  std::visit([&out](const auto& m) { write(out, m); }, message);
}

void appendFrame(std::vector<std::uint8_t>& out, const CompanionMessage& message) {
  std::visit([&out](const auto& m) { write(out, m); }, message);
}

std::vector<std::string> piecesOf(std::string_view text, std::size_t most) {
  std::vector<std::string> pieces;
  while (text.size() > most) {
    // With `most` 4 and two 3-byte characters, byte 4 is a trail byte, so `end` steps back to 3,
    // where the second character starts. The pieces are 3 and 3 bytes. text[end] exists because
    // the text is longer than `most`.
    std::size_t end = most;
    // Back to the start of the character that does not fit whole.
    while (end > 0 && U8_IS_TRAIL(static_cast<std::uint8_t>(text[end]))) --end;
    if (end == 0) end = most;  // not UTF-8 after all: cut anywhere rather than loop
    pieces.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  // An empty text still gives one empty piece, so a caller sending a frame per piece sends one.
  if (!text.empty() || pieces.empty()) pieces.emplace_back(text);
  return pieces;
}

const char* describe(FrameFault fault) {
  switch (fault) {
    case FrameFault::unknownType:
      return "a frame of an unknown type";
    case FrameFault::badLength:
      return "a frame of a length its type does not allow";
    case FrameFault::badText:
      return "a text that is not valid UTF-8";
    case FrameFault::badValue:
      return "a value out of range";
  }
  return "a bad frame";
}

template <class Message>
void FrameReader<Message>::append(std::span<const std::uint8_t> bytes) {
  if (fault_) return;
  // Handed-on bytes are dropped once they are the larger part, so the buffer stays near one
  // frame and one read.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    // With 100 bytes buffered and 60 handed on, the remaining 40 move to the front; with only 30
    // handed on, nothing moves yet.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

template <class Message>
std::optional<Message> FrameReader<Message>::fail(FrameFault fault) {
  fault_ = fault;
  buffer_.clear();
  buffer_.shrink_to_fit();
  // Must be reset along with the buffer, or buffered() would subtract past zero.
  start_ = 0;
  return std::nullopt;
}

template <class Message>
std::optional<Message> FrameReader<Message>::next() {
  // One append can bring several frames, so callers repeat next until it returns nothing.
  if (fault_ || buffered() < kFrameHeaderBytes) return std::nullopt;
  const std::uint8_t* header = buffer_.data() + start_;
  const std::uint32_t length = readU32(header);
  const auto type = static_cast<FrameType>(readU16(header + 4));
  const std::span<const LengthRule> rules = rulesFor<Message>();
  const auto rule = std::find_if(rules.begin(), rules.end(),
                                 [type](const LengthRule& r) { return r.type == type; });
  if (rule == rules.end()) return fail(FrameFault::unknownType);
  // Comes before the wait for the payload, so a huge announced length fails at once instead of
  // making the buffer grow towards it.
  if (length < rule->shortest || length > rule->longest) return fail(FrameFault::badLength);
  // The subtraction cannot wrap, as a whole header is known to be there. start_ has not moved, so
  // the next call reads the same header again.
  if (buffered() - kFrameHeaderBytes < length) return std::nullopt;

  const std::span<const std::uint8_t> payload(header + kFrameHeaderBytes, length);
  std::variant<Message, FrameFault> decoded = decode<Message>(type, payload);
  if (const FrameFault* fault = std::get_if<FrameFault>(&decoded)) return fail(*fault);
  // Moves on only after a successful decode; a Hello frame advances it by 6 + 2 = 8.
  start_ += kFrameHeaderBytes + length;
  return std::get<Message>(std::move(decoded));
}

// The member templates are defined in this source file, so other files can link only against the
// readers instantiated here.
template class FrameReader<EngineMessage>;
template class FrameReader<CompanionMessage>;

}  // namespace ruvelo::link
