#pragma once
// Visual-order composer: turns typed Unicode scalars into edits of the current syllable so that
// text typed in visual order (vowel sign E and medial RA before their consonant) is stored in
// Unicode order. A pure text engine; it never talks to a client.
//
// Thread: main thread, owned by one InputController. The static operations may be called from any
// thread (the rank table is built once and read-only).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ruvelo {

// The edit the composer asks its caller to make to the current syllable: remove `deleteCount`
// scalars from its end, then append `insert`. `pending` is the composer's held-back text
// afterwards.
struct EditAction {
  std::ptrdiff_t deleteCount = 0;
  std::u32string insert;
  std::u32string pending;

  bool operator==(const EditAction&) const = default;
};

class MyanmarComposer {
 public:
  explicit MyanmarComposer(bool visualOrder = true) : visualOrder_(visualOrder) {}

  // Feeds one scalar. `before` is the caller's current syllable (the uncommitted text just before
  // the insertion point). `attach` true treats U+1031 and U+103C as ordinary marks.
  EditAction type(char32_t x, std::u32string_view before, bool attach = false);
  // Removes the last held-back mark; absent when nothing is held back.
  std::optional<EditAction> backspace();
  // Emits all held-back marks, unattached; absent when nothing is held back.
  std::optional<EditAction> flush();

  const std::u32string& pending() const { return pending_; }
  bool visualOrder() const { return visualOrder_; }

  // Rank of a mark in canonical order; 0 for anything that is not a mark.
  static int rank(char32_t x);
  // A mark is exactly a scalar with a rank.
  static bool isMark(char32_t x);
  // Letters a run of marks can belong to: U+1000..U+102A, U+103F, U+104C..U+104F.
  static bool isBase(char32_t x);
  // The marks after the last base scalar of `s` (empty when `s` ends with the base); absent when
  // `s` is empty, consists only of marks, or the run of marks does not follow a base scalar.
  static std::optional<std::u32string> trailingMarks(std::u32string_view s);
  // `marks` with `x` inserted at its canonical place: after every mark of lower or equal rank, and
  // never in front of an ASAT when `x` is vowel sign U or UU.
  static std::u32string insertMark(std::u32string_view marks, char32_t x);
  // Stable sort of `s` by rank.
  static std::u32string sortMarks(std::u32string_view s);

 private:
  EditAction typeMark(char32_t x, std::u32string_view before);
  void addToPending(char32_t x);
  EditAction emitWithPending(std::u32string text);

  bool visualOrder_;
  std::u32string pending_;
};

}  // namespace ruvelo
