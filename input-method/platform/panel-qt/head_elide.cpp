#include "head_elide.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace ruvelo::panel {
namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// ICU's line breaker for Burmese and its grapheme breaker (Qt 6.4's grapheme boundaries cut
// Burmese clusters apart). Creating the line breaker loads the Burmese dictionary, so each thread
// keeps its own; null when ICU lacks the data.
icu::BreakIterator* lineBreaker() {
  thread_local const std::unique_ptr<icu::BreakIterator> breaker = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(
        icu::BreakIterator::createLineInstance(icu::Locale("my"), status));
    if (U_FAILURE(status)) created.reset();
    return created;
  }();
  return breaker.get();
}

icu::BreakIterator* graphemeBreaker() {
  thread_local const std::unique_ptr<icu::BreakIterator> breaker = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) created.reset();
    return created;
  }();
  return breaker.get();
}

// The boundaries `breaker` finds in `text` after offset 0, or, without it, those of Qt's `type`.
std::vector<qsizetype> boundaries(icu::BreakIterator* breaker,
                                  QTextBoundaryFinder::BoundaryType type, const QString& text) {
  std::vector<qsizetype> found;
  if (breaker) {
    // QString and icu::UnicodeString are both UTF-16, so the offsets carry over unchanged.
    const icu::UnicodeString units(reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<int32_t>(text.size()));
    breaker->setText(units);
    for (int32_t at = breaker->next(); at != icu::BreakIterator::DONE; at = breaker->next()) {
      if (at > 0) found.push_back(at);
    }
    // The breaker refers to the text it was given: leave it with one that outlives this call.
    static const icu::UnicodeString kNoText;
    breaker->setText(kNoText);
  } else {
    QTextBoundaryFinder finder(type, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
      found.push_back(at);
    }
  }
  if (found.empty() || found.back() != text.size()) found.push_back(text.size());
  return found;
}

// The offsets after which a line may end in `paragraph` (which holds no newline), ascending and
// ending with paragraph.size().
std::vector<qsizetype> breakOpportunities(const QString& paragraph) {
  std::vector<qsizetype> breaks = boundaries(lineBreaker(), QTextBoundaryFinder::Line, paragraph);
  // An elided text's ellipsis stays with the words that follow it.
  if (paragraph.startsWith(kEllipsis) && breaks.size() > 1 && breaks.front() == kEllipsis.size()) {
    breaks.erase(breaks.begin());
  }
  return breaks;
}

// Offsets of the grapheme boundaries of `text`, from 0 to text.size().
std::vector<qsizetype> graphemeBoundaries(const QString& text) {
  std::vector<qsizetype> found{0};
  if (text.isEmpty()) return found;
  std::vector<qsizetype> rest = boundaries(graphemeBreaker(), QTextBoundaryFinder::Grapheme, text);
  found.insert(found.end(), rest.begin(), rest.end());
  return found;
}

bool isMyanmar(QChar c) { return c.unicode() >= 0x1000 && c.unicode() <= 0x109F; }

// Whether a line cut at grapheme boundary `at` keeps Burmese syllables whole: it may not fall
// before a consonant that is killed by an asat, stacked under a virama, or written as kinzi.
bool keepsSyllablesWhole(const QString& text, qsizetype at) {
  constexpr char16_t kVirama = 0x1039;
  constexpr char16_t kAsat = 0x103A;
  if (at <= 0 || at >= text.size() || !isMyanmar(text.at(at))) return true;
  if (text.at(at - 1).unicode() == kVirama) return false;
  if (at + 1 < text.size()) {
    const char16_t next = text.at(at + 1).unicode();
    if (next == kVirama || next == kAsat) return false;
  }
  // Dependent vowels, medials and tone marks belong to the syllable before them.
  const char16_t c = text.at(at).unicode();
  return c <= 0x102A || c == 0x103F || (c >= 0x1040 && c <= 0x104F);
}

// Lays one paragraph out into `out` and returns its natural line height.
double layOutParagraph(const QString& paragraph, const TextBox& box, QStringList& out) {
  if (paragraph.isEmpty()) {
    out.append(QString());
    return QFontMetricsF(box.font).height();
  }
  // The paragraph shaped as one line: the width of any piece of it is the distance between the
  // x positions of its ends.
  QTextLayout layout(paragraph, box.font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine shaped = layout.createLine();
  shaped.setLineWidth(box.width);
  layout.endLayout();
  auto x = [&](qsizetype at) { return shaped.cursorToX(static_cast<int>(at)); };
  // The width of paragraph[from, to) as a line: spaces it ends with take no room.
  auto width = [&](qsizetype from, qsizetype to) {
    while (to > from && paragraph.at(to - 1).isSpace()) --to;
    return std::abs(x(to) - x(from));
  };

  const std::vector<qsizetype> breaks = breakOpportunities(paragraph);
  std::vector<qsizetype> graphemes;  // found only when a run is wider than a line
  std::size_t next = 0;              // the first opportunity after the line's start
  qsizetype start = 0;
  while (start < paragraph.size()) {
    qsizetype end = -1;
    while (next < breaks.size() && width(start, breaks[next]) <= box.width) {
      end = breaks[next];
      ++next;
    }
    if (end < 0) {
      // The run up to the next opportunity is wider than a line: take as much of it as fits, up
      // to a Burmese syllable boundary if there is one, else up to a grapheme boundary, and at
      // least one grapheme.
      if (graphemes.empty()) graphemes = graphemeBoundaries(paragraph);
      const qsizetype runEnd = breaks[next];
      auto g = std::upper_bound(graphemes.begin(), graphemes.end(), start);
      qsizetype anyFit = std::min(*g, runEnd);
      qsizetype syllableFit = -1;
      if (keepsSyllablesWhole(paragraph, anyFit)) syllableFit = anyFit;
      for (++g; g != graphemes.end() && *g < runEnd && width(start, *g) <= box.width; ++g) {
        anyFit = *g;
        if (keepsSyllablesWhole(paragraph, *g)) syllableFit = *g;
      }
      end = syllableFit > 0 ? syllableFit : anyFit;
    }
    while (next < breaks.size() && breaks[next] <= end) ++next;
    out.append(paragraph.mid(start, end - start));
    start = end;
  }
  return shaped.height();
}

}  // namespace

TextLines layOutLines(const QString& text, const TextBox& box) {
  TextLines result;
  if (text.isEmpty()) {
    result.tallest = QFontMetricsF(box.font).height();
    return result;
  }
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    result.tallest = std::max(result.tallest, layOutParagraph(paragraph, box, result.lines));
  }
  return result;
}

QString burmeseLines(const QString& text, const QFont& font, double width) {
  const bool burmese = std::any_of(text.begin(), text.end(), [](QChar c) {
    return c.unicode() >= 0x1000 && c.unicode() <= 0x109F;
  });
  if (!burmese || width <= 0) return text;
  return layOutLines(text, TextBox{font, width, 0}).lines.join(QLatin1Char('\n'));
}

int lineCount(const QString& text, const TextBox& box) {
  return static_cast<int>(layOutLines(text, box).lines.size());
}

ElidedText elideHead(const QString& text, const TextBox& box) {
  TextLines whole = layOutLines(text, box);
  if (whole.lines.size() <= box.maxLines) {
    return {text, whole.lines, static_cast<int>(whole.lines.size()), whole.tallest};
  }

  // Cutting later never needs more lines, so the earliest cut that fits is found by bisection
  // over the grapheme boundaries. Cutting at the very end (the ellipsis alone) always fits.
  const std::vector<qsizetype> cuts = graphemeBoundaries(text);
  auto candidate = [&](std::size_t i) { return kEllipsis + text.mid(cuts[i]); };
  std::size_t fails = 0;               // cutting at cuts[fails] is known not to fit
  std::size_t fits = cuts.size() - 1;  // cutting at cuts[fits] is known to fit
  TextLines fitting = layOutLines(kEllipsis, box);
  while (fits - fails > 1) {
    std::size_t middle = fails + (fits - fails) / 2;
    TextLines laid = layOutLines(candidate(middle), box);
    if (laid.lines.size() <= box.maxLines) {
      fits = middle;
      fitting = std::move(laid);
    } else {
      fails = middle;
    }
  }
  return {candidate(fits), fitting.lines, static_cast<int>(fitting.lines.size()), fitting.tallest};
}

}  // namespace ruvelo::panel
