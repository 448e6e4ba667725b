#pragma once
// The messages between the input method (RuveloInput, "the engine") and its voice companion
// (RuveloVoice), which runs voice typing and the windows in a process of its own.
//
// The engine sends the voice commands that the user's keys and menu choose, each numbered, and
// the menu's layout command. The companion first says hello, then reports every phase change
// together with the number of the last command it has carried out (the engine knows from it which
// commands are still on their way), sends each final text to type, the auxiliary text that stands
// in for the panel when it has no display, and asks to be retired when its recogniser has been let
// go, so that the engine can replace it with a fresh process that gives its memory back.
//
// Thread: any (plain values).

#include <cstdint>
#include <string>
#include <variant>

namespace ruvelo::link {

// Changes whenever a message's meaning or layout changes; both programs ship in one bundle, but
// an engine started before an update may meet a newer companion.
inline constexpr std::uint16_t kProtocolVersion = 1;

// The longest final text (a five-minute dictation is far shorter) and auxiliary text, in bytes.
inline constexpr std::size_t kMaxFinalTextBytes = 64 * 1024;
inline constexpr std::size_t kMaxAuxiliaryTextBytes = 4 * 1024;

// --- engine to companion ---

// Voice typing commands, numbered from 1 up by the engine.
struct StartVoice {
  std::uint32_t command = 0;
  bool operator==(const StartVoice&) const = default;
};
struct FinishVoice {
  std::uint32_t command = 0;
  bool operator==(const FinishVoice&) const = default;
};
struct CancelVoice {
  std::uint32_t command = 0;
  bool operator==(const CancelVoice&) const = default;
};
// "Show Keyboard Layout".
struct ShowLayout {
  bool operator==(const ShowLayout&) const = default;
};
// Tests only (a companion started for tests answers it): try to reach 127.0.0.1 on `port` over
// TCP and to run /bin/true, and report what happened.
struct ProbeSandbox {
  std::uint16_t port = 0;
  bool operator==(const ProbeSandbox&) const = default;
};

using EngineMessage = std::variant<StartVoice, FinishVoice, CancelVoice, ShowLayout, ProbeSandbox>;

// --- companion to engine ---

struct Hello {
  std::uint16_t version = kProtocolVersion;
  bool operator==(const Hello&) const = default;
};

// The voice session's phase, as the engine's keys and menu need it.
enum class VoicePhase : std::uint8_t { idle, listening, writing, message };
inline constexpr std::uint8_t kLastVoicePhase = static_cast<std::uint8_t>(VoicePhase::message);

struct PhaseReport {
  // The number of the last command carried out (0 before the first).
  std::uint32_t acknowledged = 0;
  VoicePhase phase = VoicePhase::idle;
  bool operator==(const PhaseReport&) const = default;
};
// A final text for the field being typed into: valid UTF-8 without NUL, at most
// kMaxFinalTextBytes.
struct FinalText {
  std::string text;
  bool operator==(const FinalText&) const = default;
};
// Shown where the user types, in place of the panel when the companion has no display: valid
// UTF-8 without NUL, at most kMaxAuxiliaryTextBytes.
struct ShowAuxiliaryText {
  std::string text;
  bool operator==(const ShowAuxiliaryText&) const = default;
};
struct HideAuxiliaryText {
  bool operator==(const HideAuxiliaryText&) const = default;
};
// The recogniser has been let go and the session is idle: the companion may be replaced.
struct RetireRequest {
  bool operator==(const RetireRequest&) const = default;
};
// The answer to ProbeSandbox: whether each attempt was refused.
struct SandboxReport {
  bool networkRefused = false;
  bool programRefused = false;
  bool operator==(const SandboxReport&) const = default;
};

using CompanionMessage = std::variant<Hello, PhaseReport, FinalText, ShowAuxiliaryText,
                                      HideAuxiliaryText, RetireRequest, SandboxReport>;

}  // namespace ruvelo::link
