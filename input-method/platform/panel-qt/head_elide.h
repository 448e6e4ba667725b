#pragma once
// Line layout and multi-line elision at the head of the panel's preview text.
//
// Qt breaks Burmese lines between any two grapheme clusters, which can wrap in the middle of a
// syllable. The panel therefore lays its preview out itself: ICU's line breaker for Burmese (with
// its word dictionary) gives the break opportunities, at word and syllable boundaries for Burmese
// and after spaces for Latin text, and each line is filled greedily with the widths of the panel's
// font. Only a single run without any opportunity that is wider than the line is cut at grapheme
// boundaries. The Text item that draws the preview gets the finished lines and does no wrapping of
// its own.
//
// When a text needs more lines than allowed, its beginning is replaced by an ellipsis so that the
// newest words stay visible (Qt Quick's Text only elides at the end).
//
// Threads: GUI thread (QTextLayout needs the application's font database; the ICU line breaker is
// kept per thread).

#include <QFont>
#include <QString>
#include <QStringList>

namespace ruvelo::panel {

struct TextBox {
  QFont font;
  double width = 0;
  int maxLines = 0;
};

struct TextLines {
  // The lines in order. Joined with '\n' they give the text back: a line keeps the spaces it ends
  // with (they take no room at the line's end), and a newline of the text ends a line.
  QStringList lines;
  double tallest = 0;  // the tallest natural line height, or the font's height for no lines
};

// `text` laid out in lines at most box.width wide (box.maxLines is not applied). An empty text
// has no lines.
TextLines layOutLines(const QString& text, const TextBox& box);

// A text holding Burmese laid out in lines (joined with '\n') at most width wide, for a Text item
// whose own wrapping would cut its syllables apart; any other text, or a width of 0 or less (not
// laid out yet), unchanged, for the item to wrap.
QString burmeseLines(const QString& text, const QFont& font, double width);

// The number of lines of layOutLines.
int lineCount(const QString& text, const TextBox& box);

struct ElidedText {
  QString text;           // the text as drawn: unchanged, or "…" + the end of it
  QStringList lines;      // `text` laid out by layOutLines
  int lineCount = 0;      // lines.size()
  double lineHeight = 0;  // the tallest natural line height of `text`

  // The lines joined with newlines, for a Text item that must not wrap them again.
  QString drawn() const { return lines.join(QLatin1Char('\n')); }
};

// `text` unchanged if it fits in box.maxLines lines; otherwise "…" followed by the longest end of
// `text` that starts at a grapheme boundary and fits, together with the ellipsis, in those lines.
ElidedText elideHead(const QString& text, const TextBox& box);

}  // namespace ruvelo::panel
