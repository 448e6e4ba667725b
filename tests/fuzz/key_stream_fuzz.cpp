// Key event streams into the input controller with the simulated text field. Two bytes make one
// event: the key code (0 to 127, and 255 for a code no key map knows) with the key-up bit, then the
// modifier flags. Properties after every event: the field holds exactly what the client calls
// made of it (committed text, then the marked text last set), the marked text is the controller's
// syllable and held-back marks, a key passed on to the application never finds marked text, and a
// controller without a client consumes the same keys.

#include <string>

#include "fuzz_target.h"
#include "input_controller.h"
#include "key_event.h"
#include "simulated_text_field.h"

namespace {

using ruvelo::KeyEvent;
namespace ModifierFlag = ruvelo::ModifierFlag;
namespace KeyCode = ruvelo::KeyCode;

// What the client calls alone say the field holds.
struct CallModel {
  std::u32string committed;
  std::u32string marked;
};

// The simulated field, checked against a model kept from the calls it receives.
class CheckedField final : public ruvelo::SimulatedTextField {
 public:
  CheckedField() {
    setObserver([this](CallKind kind, std::u32string_view text) {
      if (kind == CallKind::setMarkedText) {
        model.marked = text;
      } else {
        model.committed += text;
        model.marked.clear();
      }
    });
  }
  CallModel model;
};

KeyEvent eventFrom(std::uint8_t code, std::uint8_t modifiers) {
  KeyEvent event;
  event.type = (code & 0x80) != 0 ? ruvelo::EventType::keyUp : ruvelo::EventType::keyDown;
  event.keyCode = (code & 0x7f) == 0x7f ? 0xFFFF : static_cast<std::uint16_t>(code & 0x7f);
  const std::uint64_t flags[] = {ModifierFlag::kShift,   ModifierFlag::kCapsLock,
                                 ModifierFlag::kControl, ModifierFlag::kOption,
                                 ModifierFlag::kCommand, ModifierFlag::kFunction};
  for (int bit = 0; bit < 6; ++bit) {
    if ((modifiers >> bit) & 1) event.modifierFlags |= flags[bit];
  }
  return event;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckedField field;
  ruvelo::InputController controller(&field);
  ruvelo::InputController blind(nullptr);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const KeyEvent event = eventFrom(data[i], data[i + 1]);
    const bool consumed = controller.handleEvent(event);
    FUZZ_CHECK(blind.handleEvent(event) == consumed);
    if (!consumed && event.type == ruvelo::EventType::keyDown) {
      FUZZ_CHECK(field.marked().empty());
      field.passKey(event.keyCode);
      // A passed key types like a plain field would.
      switch (event.keyCode) {
        case KeyCode::kSpace:
          field.model.committed += U' ';
          break;
        case KeyCode::kReturn:
          field.model.committed += U'\n';
          break;
        case KeyCode::kTab:
          field.model.committed += U'\t';
          break;
        case KeyCode::kDelete:
          if (!field.model.committed.empty()) field.model.committed.pop_back();
          break;
        default:
          break;
      }
    }
    FUZZ_CHECK(field.committed() == field.model.committed);
    FUZZ_CHECK(field.marked() == field.model.marked);
    FUZZ_CHECK(field.marked() == controller.syllable() + controller.pending());
    FUZZ_CHECK(blind.syllable() == controller.syllable());
    FUZZ_CHECK(blind.pending() == controller.pending());
  }
  return 0;
}
