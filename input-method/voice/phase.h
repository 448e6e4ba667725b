#pragma once
// Phase: what the voice session is doing, as the panel and the typing keys see it.
// Threads: a plain value; the session's phase lives on the main thread.

#include <string>
#include <utility>

namespace ruvelo {

class Phase {
 public:
  // The cases, in this order.
  enum class Kind { message, idle, listening, writing };

  Phase() = default;  // idle
  static Phase message(std::string text) { return Phase(Kind::message, std::move(text)); }
  static Phase idle() { return Phase(Kind::idle, {}); }
  static Phase listening() { return Phase(Kind::listening, {}); }
  static Phase writing() { return Phase(Kind::writing, {}); }

  Kind kind() const { return kind_; }
  // The message's text; empty for the other cases.
  const std::string& text() const { return text_; }

  bool isMessage() const { return kind_ == Kind::message; }
  bool isIdle() const { return kind_ == Kind::idle; }
  bool isListening() const { return kind_ == Kind::listening; }
  bool isWriting() const { return kind_ == Kind::writing; }

  // Same case, and for message the same text.
  bool operator==(const Phase& other) const = default;

 private:
  Phase(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_ = Kind::idle;
  std::string text_;  // empty unless kind_ is message
};

}  // namespace ruvelo
