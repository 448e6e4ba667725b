#pragma once
// Conversions between the typing path's UTF-32 text and the UTF-8 text of recognition and the
// command line, plus the UTF-16 length the client's ranges count in.
//
// Thread: any.

#include <cstddef>
#include <string>
#include <string_view>

namespace ruvelo {

// Ill-formed UTF-8 sequences become U+FFFD.
std::u32string utf8ToUtf32(std::string_view text);
// Surrogates and values above U+10FFFF become U+FFFD.
std::string utf32ToUtf8(std::u32string_view text);
// Length in UTF-16 code units (scalars above U+FFFF count two).
std::size_t utf16Length(std::u32string_view text);
// Scalars as upper-case hex of at least four digits, separated by single spaces ("1000 1031").
std::string hexScalars(std::u32string_view text);

}  // namespace ruvelo
