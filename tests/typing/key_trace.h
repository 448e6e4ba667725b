#pragma once
// Test helpers: key tokens as ruvelo-cli takes them ("shift+15") and a client that records its
// calls as trace lines ("marked 1000 1031", "insert 1000", "pass 49").

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "input_controller.h"
#include "key_event.h"
#include "scalar_text.h"
#include "simulated_text_field.h"

namespace ruvelo::testing {

inline KeyEvent parseKey(const std::string& token) {
  KeyEvent event;
  std::string rest = token;
  for (auto plus = rest.find('+'); plus != std::string::npos; plus = rest.find('+')) {
    const std::string name = rest.substr(0, plus);
    if (name == "shift")
      event.modifierFlags |= ModifierFlag::kShift;
    else if (name == "caps")
      event.modifierFlags |= ModifierFlag::kCapsLock;
    else if (name == "ctrl")
      event.modifierFlags |= ModifierFlag::kControl;
    else if (name == "opt")
      event.modifierFlags |= ModifierFlag::kOption;
    else if (name == "cmd")
      event.modifierFlags |= ModifierFlag::kCommand;
    else if (name == "fn")
      event.modifierFlags |= ModifierFlag::kFunction;
    else
      ADD_FAILURE() << "bad modifier in test key " << token;
    rest = rest.substr(plus + 1);
  }
  event.keyCode = static_cast<std::uint16_t>(std::stoi(rest));
  return event;
}

inline std::vector<std::string> splitTokens(const std::string& keys) {
  std::istringstream in(keys);
  std::vector<std::string> tokens;
  for (std::string token; in >> token;) tokens.push_back(token);
  return tokens;
}

// A text field that also records every call as a trace line and checks the ranges of each call:
// the selection is a caret at the end of the marked text and the replacement is the marked text.
class TracingField : public SimulatedTextField {
 public:
  TracingField() {
    setObserver([this](CallKind kind, std::u32string_view text) {
      std::string line = kind == CallKind::setMarkedText ? "marked" : "insert";
      if (!text.empty()) line += ' ' + hexScalars(text);
      lines.push_back(line);
      if (kind == CallKind::setMarkedText) {
        const auto length = static_cast<std::int64_t>(utf16Length(text));
        EXPECT_EQ(markedSelection(), (TextRange{length, 0})) << line;
      }
    });
  }

  std::vector<std::string> lines;
};

// Sends each key to the controller; keys it does not consume reach the field and the trace.
inline void pressKeys(InputController& controller, TracingField& field, const std::string& keys) {
  for (const std::string& token : splitTokens(keys)) {
    const KeyEvent event = parseKey(token);
    if (controller.handleEvent(event)) continue;
    field.passKey(event.keyCode);
    field.lines.push_back("pass " + token);
  }
}

}  // namespace ruvelo::testing
