#include "head_elide.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <vector>

namespace ruvelo::panel {
namespace {

const QString kEllipsis = QStringLiteral("\u2026");

struct Measure {
  int lines = 0;
  double tallest = 0;
};

Measure measure(QString text, const TextBox& box) {
  if (text.isEmpty()) return {0, QFontMetricsF(box.font).height()};
  // Qt Quick's Text lays plain text out with line separators in place of newlines.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(text, box.font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  Measure result;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(box.width);
    ++result.lines;
    result.tallest = std::max(result.tallest, line.height());
  }
  layout.endLayout();
  return result;
}

// Offsets of the grapheme boundaries of `text`, from 0 to text.size().
std::vector<qsizetype> graphemeBoundaries(const QString& text) {
  std::vector<qsizetype> boundaries{0};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
    boundaries.push_back(at);
  }
  if (boundaries.back() != text.size()) boundaries.push_back(text.size());
  return boundaries;
}

}  // namespace

int lineCount(const QString& text, const TextBox& box) { return measure(text, box).lines; }

ElidedText elideHead(const QString& text, const TextBox& box) {
  Measure whole = measure(text, box);
  if (whole.lines <= box.maxLines) return {text, whole.lines, whole.tallest};

  // Cutting later never needs more lines, so the earliest cut that fits is found by bisection
  // over the grapheme boundaries. Cutting at the very end (the ellipsis alone) always fits.
  const std::vector<qsizetype> cuts = graphemeBoundaries(text);
  auto candidate = [&](std::size_t i) { return kEllipsis + text.mid(cuts[i]); };
  std::size_t fails = 0;               // cutting at cuts[fails] is known not to fit
  std::size_t fits = cuts.size() - 1;  // cutting at cuts[fits] is known to fit
  Measure fitting = measure(kEllipsis, box);
  while (fits - fails > 1) {
    std::size_t middle = fails + (fits - fails) / 2;
    Measure m = measure(candidate(middle), box);
    if (m.lines <= box.maxLines) {
      fits = middle;
      fitting = m;
    } else {
      fails = middle;
    }
  }
  return {candidate(fits), fitting.lines, fitting.tallest};
}

}  // namespace ruvelo::panel
