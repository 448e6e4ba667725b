// The voice link's frames: every message survives the trip however the stream is cut, and every
// kind of bad frame ends the stream at once, before its payload is kept.

#include "link_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvelo::link {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the six header bytes by hand, lowest byte first: a length of 0x00010203 becomes 3, 2, 1,
// 0, and type 103 becomes 103, 0. It can announce a payload that is not there, which the length
// cases below need.
Bytes header(std::uint32_t length, std::uint16_t type) {
  return {static_cast<std::uint8_t>(length),       static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24),
          static_cast<std::uint8_t>(type),         static_cast<std::uint8_t>(type >> 8)};
}

// The length matches the payload, but neither the type nor the contents are checked, so frames
// that the reader must refuse can be built with it.
Bytes frame(std::uint16_t type, const Bytes& payload) {
  Bytes out = header(static_cast<std::uint32_t>(payload.size()), type);
  for (std::uint8_t byte : payload) out.push_back(byte);
  return out;
}

// Stops at the first empty answer, which may mean an unfinished frame as well as a broken stream;
// a caller that cares has to ask fault().
template <class Message>
std::vector<Message> readAll(FrameReader<Message>& reader) {
  std::vector<Message> messages;
  while (auto message = reader.next()) messages.push_back(std::move(*message));
  return messages;
}

const std::vector<EngineMessage> kEngineMessages = {
    StartVoice{1}, FinishVoice{0xFFFFFFFF}, CancelVoice{7}, ShowLayout{}, ProbeSandbox{40000},
};

// The values sit at the edges: the largest command number, an empty text, a text of exactly the
// allowed size, and characters of several bytes.
const std::vector<CompanionMessage> kCompanionMessages = {
    Hello{},
    PhaseReport{3, VoicePhase::listening},
    PhaseReport{0xFFFFFFFF, VoicePhase::message},
    FinalText{"မြန်မာ words"},
    FinalText{""},
    FinalText{std::string(kMaxFinalTextBytes, 'a')},
    ShowAuxiliaryText{"Listening \u2014 Esc to cancel\n\u2026\U0001F600"},
    HideAuxiliaryText{},
    RetireRequest{},
    SandboxReport{true, false},
};

// Every message, sent one after another, read back whole, byte by byte and in odd-sized pieces.
template <class Message>
void expectRoundTrips(const std::vector<Message>& messages) {
  Bytes stream;
  for (const Message& message : messages) appendFrame(stream, message);
  // Pieces of 5 bytes are shorter than the 6-byte header, so no header arrives whole, and single
  // bytes stop at every possible place. The large odd size cuts the long final text at places
  // unrelated to the frames.
  for (std::size_t piece : {stream.size(), std::size_t{1}, std::size_t{5}, std::size_t{7919}}) {
    FrameReader<Message> reader;
    std::vector<Message> read;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      const std::size_t end = std::min(stream.size(), at + piece);
      reader.append(std::span(stream).subspan(at, end - at));
      // Reading after every piece makes the reader keep an unfinished frame between calls; reading
      // once at the end would not test that.
      for (Message& message : readAll(reader)) read.push_back(std::move(message));
    }
    EXPECT_EQ(read, messages) << "pieces of " << piece;
    EXPECT_FALSE(reader.fault());
    EXPECT_EQ(reader.buffered(), 0u);
  }
}

TEST(LinkFrames, EveryMessageOfEachSideSurvivesTheTripHoweverTheStreamIsCut) {
  expectRoundTrips(kEngineMessages);
  expectRoundTrips(kCompanionMessages);
}

// A round trip would still pass if writer and reader changed their format together, so the bytes
// are spelled out here. The length counts the payload alone: a StartVoice has 4 bytes of number
// after its 6 bytes of header.
TEST(LinkFrames, TheLayoutIsLengthTypeThenPayloadLittleEndian) {
  EXPECT_EQ(frameOf(EngineMessage(StartVoice{0x01020304})),
            (Bytes{4, 0, 0, 0, 1, 0, 0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(frameOf(CompanionMessage(PhaseReport{2, VoicePhase::writing})),
            (Bytes{5, 0, 0, 0, 102, 0, 2, 0, 0, 0, 2}));
  EXPECT_EQ(frameOf(CompanionMessage(FinalText{"ab"})), (Bytes{2, 0, 0, 0, 103, 0, 'a', 'b'}));
}

// The name is also used as the test's suffix, so it has to be unique and made of letters, digits
// or underscores.
struct BadFrameCase {
  const char* name;
  Bytes bytes;
  FrameFault fault;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of a dump of the
// struct's bytes.
void PrintTo(const BadFrameCase& c, std::ostream* os) { *os << c.name; }

class BadCompanionFrame : public ::testing::TestWithParam<BadFrameCase> {};

// All three frames are in the reader before the first read. The hello ahead of the bad frame must
// still come out, and the fault is then final: later bytes are neither kept nor read.
TEST_P(BadCompanionFrame, EndsTheStreamAndSaysWhy) {
  const BadFrameCase& c = GetParam();
  CompanionFrameReader reader;
  reader.append(frameOf(CompanionMessage(Hello{})));
  reader.append(c.bytes);
  // A good frame after the bad one is never read.
  reader.append(frameOf(CompanionMessage(RetireRequest{})));
  EXPECT_EQ(readAll(reader), std::vector<CompanionMessage>{Hello{}});
  EXPECT_EQ(reader.fault(), c.fault);
  EXPECT_EQ(reader.buffered(), 0u) << "nothing of a broken stream is kept";
  reader.append(frameOf(CompanionMessage(RetireRequest{})));
  EXPECT_FALSE(reader.next());
}

// The text cases break UTF-8 in different ways: E1 80 lacks its third byte, C0 AF spends two bytes
// on a slash, ED A0 80 encodes U+D800, and F4 90 80 80 encodes U+110000, one past the last code
// point. A zero byte is valid UTF-8 but is refused too.
INSTANTIATE_TEST_SUITE_P(
    Frames, BadCompanionFrame,
    ::testing::Values(
        BadFrameCase{"UnknownType", frame(999, {}), FrameFault::unknownType},
        BadFrameCase{"TypeZero", frame(0, {}), FrameFault::unknownType},
        BadFrameCase{"AnEngineCommand", frame(1, {1, 0, 0, 0}), FrameFault::unknownType},
        // Judged from the header alone: none of the four gigabytes announced is waited for.
        BadFrameCase{"HugeLength", header(0xFFFFFFFF, 103), FrameFault::badLength},
        BadFrameCase{"TextOneByteTooLong",
                     header(static_cast<std::uint32_t>(kMaxFinalTextBytes + 1), 103),
                     FrameFault::badLength},
        BadFrameCase{"AuxiliaryTextTooLong",
                     header(static_cast<std::uint32_t>(kMaxAuxiliaryTextBytes + 1), 104),
                     FrameFault::badLength},
        BadFrameCase{"ShortPhaseReport", frame(102, {1, 0, 0, 0}), FrameFault::badLength},
        BadFrameCase{"LongHello", frame(101, {1, 0, 0}), FrameFault::badLength},
        BadFrameCase{"RetireWithPayload", frame(106, {0}), FrameFault::badLength},
        BadFrameCase{"PhaseOutOfRange", frame(102, {1, 0, 0, 0, 4}), FrameFault::badValue},
        BadFrameCase{"SandboxFlagOutOfRange", frame(107, {1, 2}), FrameFault::badValue},
        BadFrameCase{"LoneContinuationByte", frame(103, {'a', 0x80}), FrameFault::badText},
        BadFrameCase{"TruncatedSequence", frame(103, {0xE1, 0x80}), FrameFault::badText},
        BadFrameCase{"OverlongSlash", frame(103, {0xC0, 0xAF}), FrameFault::badText},
        BadFrameCase{"Surrogate", frame(104, {0xED, 0xA0, 0x80}), FrameFault::badText},
        BadFrameCase{"AboveUnicode", frame(103, {0xF4, 0x90, 0x80, 0x80}), FrameFault::badText},
        BadFrameCase{"Nul", frame(103, {'a', 0, 'b'}), FrameFault::badText}),
    [](const auto& test) { return std::string(test.param.name); });

// Each direction has its own set of types, so a frame that is valid one way is an unknown type the
// other way. The second reader gets a known type, 1, with two payload bytes where a command number
// needs four.
TEST(LinkFrames, TheCompanionRejectsFramesOnlyTheCompanionSends) {
  EngineFrameReader reader;
  reader.append(frameOf(CompanionMessage(FinalText{"x"})));
  EXPECT_FALSE(reader.next());
  EXPECT_EQ(reader.fault(), FrameFault::unknownType);

  EngineFrameReader shortCommand;
  shortCommand.append(frame(1, {1, 0}));
  EXPECT_FALSE(shortCommand.next());
  EXPECT_EQ(shortCommand.fault(), FrameFault::badLength);
}

TEST(LinkFrames, AFrameIsHandedOnOnlyOnceItsLastByteArrives) {
  const Bytes bytes = frameOf(CompanionMessage(FinalText{"မြန်မာ"}));
  CompanionFrameReader reader;
  reader.append(std::span(bytes).first(bytes.size() - 1));
  EXPECT_FALSE(reader.next());
  EXPECT_FALSE(reader.fault());
  // Half a multi-byte character at the end of the bytes so far is no fault yet.
  reader.append(std::span(bytes).last(1));
  EXPECT_EQ(reader.next(), CompanionMessage(FinalText{"မြန်မာ"}));
}

// With 7 bytes allowed, two characters take 6 and a third would need 9, so each piece holds two.
// With 4, "a" and the four-byte emoji would need 5, so the emoji gets a piece to itself. An empty
// text still gives one empty piece, not an empty list.
TEST(LinkFrames, LongTextsAreCutIntoPiecesThatEndOnCharacters) {
  const std::string burmese = "\u1019\u103C\u1014\u103A\u1019\u102C";  // 18 bytes, 3 each
  EXPECT_EQ(piecesOf(burmese, 7),
            (std::vector<std::string>{"\u1019\u103C", "\u1014\u103A", "\u1019\u102C"}));
  EXPECT_EQ(piecesOf("a\U0001F600b", 4), (std::vector<std::string>{"a", "\U0001F600", "b"}));
  EXPECT_EQ(piecesOf("short", 64), std::vector<std::string>{"short"});
  EXPECT_EQ(piecesOf("", 64), std::vector<std::string>{""});
}

}  // namespace
}  // namespace ruvelo::link
