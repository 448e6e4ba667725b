// Prints every word of one of ICU's built-in line-break dictionaries (for example "burmesedict"),
// one per line, in UTF-8. The dictionaries are byte tries whose bytes are code points minus a
// fixed offset; this walks the trie with ICU's own iterator and undoes that transform.
//
// Usage: icu-dict-words [NAME]   (default burmesedict)

#include <unicode/bytestrie.h>
#include <unicode/udata.h>
#include <unicode/uversion.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Layout of the dictionary data (ICU's DictionaryData indexes).
constexpr int kTrieOffsetIndex = 0;
constexpr int kTrieTypeIndex = 4;
constexpr int kTransformIndex = 5;
constexpr int32_t kTrieTypeMask = 7;
constexpr int32_t kTrieTypeBytes = 0;
constexpr int32_t kTransformTypeMask = 0x7f000000;
constexpr int32_t kTransformTypeOffset = 0x01000000;
constexpr int32_t kTransformOffsetMask = 0x1fffff;

int printWords(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  std::string package = std::string("icudt") + U_ICU_VERSION_SHORT + "l-brkitr";
  UDataMemory* data = udata_open(package.c_str(), "dict", name, &status);
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "cannot open ICU dictionary %s: %s\n", name, u_errorName(status));
    return 1;
  }
  const auto* base = static_cast<const uint8_t*>(udata_getMemory(data));
  const auto* indexes = reinterpret_cast<const int32_t*>(base);
  if ((indexes[kTrieTypeIndex] & kTrieTypeMask) != kTrieTypeBytes ||
      (indexes[kTransformIndex] & kTransformTypeMask) != kTransformTypeOffset) {
    std::fprintf(stderr, "%s is not an offset-transformed byte trie\n", name);
    udata_close(data);
    return 1;
  }
  const UChar32 offset = indexes[kTransformIndex] & kTransformOffsetMask;
  icu::BytesTrie trie(base + indexes[kTrieOffsetIndex]);
  icu::BytesTrie::Iterator it(trie, 0, status);
  std::string line;
  while (U_SUCCESS(status) && it.next(status)) {
    icu::UnicodeString word;
    const icu::StringPiece bytes = it.getString();
    for (int32_t i = 0; i < bytes.length(); ++i) {
      const auto b = static_cast<uint8_t>(bytes.data()[i]);
      // Bytes 0xFE and 0xFF stand for the zero-width non-joiner and joiner.
      word.append(b == 0xFF ? UChar32{0x200D} : b == 0xFE ? UChar32{0x200C} : offset + b);
    }
    line.clear();
    word.toUTF8String(line);
    std::printf("%s\n", line.c_str());
  }
  udata_close(data);
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "reading %s failed: %s\n", name, u_errorName(status));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return printWords(argc > 1 ? argv[1] : "burmesedict"); }
