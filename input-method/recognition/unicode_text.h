#pragma once
// Unicode helpers of the recognition library, backed by ICU.
//
// Threads: pure functions; any thread.

#include <string>
#include <string_view>

namespace ruvelo::recognition_detail {

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD (maximal subparts, as ICU's
// U8_NEXT reads them).
std::string wellFormedUtf8(std::string_view text);

// One key per class of canonically equivalent texts (the NFC form of the well-formed text).
std::string canonicalKey(std::string_view text);

// True when the code point that begins `rest` joins the character before it into one grapheme
// cluster (Extend, ZWJ or SpacingMark).
bool continuesCluster(std::string_view rest);

// The words of `text` joined by single spaces: whitespace grapheme clusters (those whose first
// code point has the White_Space property) are removed whole, with their combining marks.
std::string collapseWhitespace(std::string_view text);

}  // namespace ruvelo::recognition_detail
