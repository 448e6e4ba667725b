// Long random key streams: the controller never deletes more than it holds, never touches committed
// text, and what the field shows always matches the controller's own state.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "input_controller.h"
#include "key_map.h"
#include "key_trace.h"
#include "myanmar_composer.h"
#include "scalar_text.h"

namespace ruvelo {
namespace {

using testing::TracingField;

KeyEvent randomKey(std::mt19937& random) {
  std::uniform_int_distribution<int> percent(0, 99);
  KeyEvent event;
  const int pick = percent(random);
  if (pick < 70) {
    event.keyCode = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 50)(random));
  } else if (pick < 88) {
    event.keyCode = KeyCode::kDelete;
  } else {
    static constexpr std::uint16_t kOthers[] = {49, 36, 48, 53, 10, 76, 123, 9, 0xFFFF};
    event.keyCode = kOthers[std::uniform_int_distribution<int>(0, 8)(random)];
  }
  const struct {
    std::uint64_t flag;
    int percent;
  } modifiers[] = {{ModifierFlag::kShift, 30},  {ModifierFlag::kCapsLock, 5},
                   {ModifierFlag::kControl, 2}, {ModifierFlag::kOption, 3},
                   {ModifierFlag::kCommand, 2}, {ModifierFlag::kFunction, 3}};
  for (const auto& m : modifiers) {
    if (percent(random) < m.percent) event.modifierFlags |= m.flag;
  }
  if (percent(random) < 2) event.type = EventType::keyUp;
  return event;
}

std::u32string withoutLast(std::u32string text) {
  text.pop_back();
  return text;
}

TEST(RandomStreams, ControllerKeepsTheFieldConsistent) {
  constexpr int kStreams = 3000;
  for (int stream = 0; stream < kStreams; ++stream) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(stream));
    TracingField field;
    InputController controller(&field);
    InputController blind(nullptr);  // the same keys without a client
    const int length = std::uniform_int_distribution<int>(1, 300)(random);
    for (int i = 0; i < length; ++i) {
      const KeyEvent event = randomKey(random);
      const std::u32string committedBefore = field.committed();
      const std::u32string textBefore = field.text();
      const bool consumed = controller.handleEvent(event);
      ASSERT_EQ(blind.handleEvent(event), consumed) << "stream " << stream << " key " << i;
      const bool keyDown = event.type == EventType::keyDown;
      if (!consumed && keyDown) field.passKey(event.keyCode);

      SCOPED_TRACE("stream " + std::to_string(stream) + " key " + std::to_string(i));
      // The client shows exactly the syllable and the held-back marks.
      ASSERT_EQ(field.marked(), controller.syllable() + controller.pending());
      ASSERT_EQ(blind.syllable(), controller.syllable());
      ASSERT_EQ(blind.pending(), controller.pending());

      if (!keyDown) {
        ASSERT_FALSE(consumed);
        ASSERT_EQ(field.text(), textBefore);
        continue;
      }
      if (!consumed) {
        // Everything held was committed as shown, then the field applied the key itself.
        std::u32string expected = textBefore;
        switch (event.keyCode) {
          case KeyCode::kSpace:
            expected += U' ';
            break;
          case KeyCode::kReturn:
            expected += U'\n';
            break;
          case KeyCode::kTab:
            expected += U'\t';
            break;
          case KeyCode::kDelete:
            if (!expected.empty()) expected.pop_back();
            break;
          default:
            break;
        }
        ASSERT_EQ(field.marked(), U"");
        ASSERT_EQ(field.committed(), expected);
        continue;
      }
      // Committed text only ever grows at its end.
      ASSERT_EQ(field.committed().substr(0, committedBefore.size()), committedBefore);
      if (event.keyCode == KeyCode::kDelete) {
        // A consumed Delete removes exactly the last scalar the controller held.
        ASSERT_NE(textBefore, committedBefore);
        ASSERT_EQ(field.committed(), committedBefore);
        ASSERT_EQ(field.text(), withoutLast(textBefore));
      } else {
        // Typing never removes text.
        ASSERT_GE(field.text().size(), textBefore.size());
      }
    }
    controller.commitAll();
    ASSERT_EQ(field.marked(), U"");
    ASSERT_EQ(controller.syllable(), U"");
    ASSERT_EQ(controller.pending(), U"");
  }
}

// The composer's edits never reach past the caller's syllable, and a deletion removes exactly the
// trailing marks it re-orders.
TEST(RandomStreams, ComposerEditsStayInsideTheSyllable) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> keyPick(0, 50);
  std::uniform_int_distribution<int> percent(0, 99);
  for (int stream = 0; stream < 3000; ++stream) {
    MyanmarComposer composer;
    std::u32string syllable;
    for (int i = 0; i < 60; ++i) {
      const auto text =
          KeyMap::text(static_cast<std::uint16_t>(keyPick(random)), percent(random) < 30);
      if (!text) continue;
      for (char32_t x : *text) {
        const EditAction action = composer.type(x, syllable, percent(random) < 5);
        ASSERT_GE(action.deleteCount, 0);
        ASSERT_LE(static_cast<std::size_t>(action.deleteCount), syllable.size());
        if (action.deleteCount > 0) {
          const auto marks = MyanmarComposer::trailingMarks(syllable);
          ASSERT_TRUE(marks.has_value());
          ASSERT_EQ(static_cast<std::size_t>(action.deleteCount), marks->size());
          // The re-ordered marks are the old ones with x put among them.
          ASSERT_EQ(action.insert.size(), marks->size() + 1);
          std::u32string withoutX = action.insert;
          withoutX.erase(withoutX.find(x), 1);
          ASSERT_EQ(withoutX, *marks);
        }
        ASSERT_EQ(action.pending, composer.pending());
        ASSERT_EQ(MyanmarComposer::sortMarks(composer.pending()), composer.pending());
        syllable.erase(syllable.size() - static_cast<std::size_t>(action.deleteCount));
        syllable += action.insert;
        if (percent(random) < 15) syllable.clear();  // the caller committed
      }
    }
  }
}

}  // namespace
}  // namespace ruvelo
