#pragma once
// Multi-line elision at the head of a text: when a text needs more lines than allowed at a given
// width, its beginning is replaced by an ellipsis so that the newest words stay visible. Qt Quick's
// Text only elides at the end, so the panel lays its preview out here with QTextLayout, using the
// same font, width and wrap mode as the Text item that draws it.
//
// Threads: GUI thread (QTextLayout needs the application's font database).

#include <QFont>
#include <QString>

namespace ruvelo::panel {

// The wrap mode of the panel's preview text: at word boundaries, or anywhere when a word (a run
// of Burmese without spaces) is wider than the line.
struct TextBox {
  QFont font;
  double width = 0;
  int maxLines = 0;
};

struct ElidedText {
  QString text;           // the text as drawn: unchanged, or "…" + the end of it
  int lineCount = 0;      // lines `text` takes in the box
  double lineHeight = 0;  // the tallest natural line height of `text`
};

// The lines `text` takes when laid out in `box` (0 for an empty text).
int lineCount(const QString& text, const TextBox& box);

// `text` unchanged if it fits in box.maxLines lines; otherwise "…" followed by the longest end of
// `text` that starts at a grapheme boundary and fits, together with the ellipsis, in those lines.
ElidedText elideHead(const QString& text, const TextBox& box);

}  // namespace ruvelo::panel
