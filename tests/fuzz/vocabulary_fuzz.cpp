// Vocabulary files: any bytes give a vocabulary or a VocabularyError, and the table's length stays
// within what the file's size allows.

#include <string_view>

#include "ctc_decoder.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const ruvelo::Vocabulary vocab =
        ruvelo::CtcDecoder::parseVocab(std::string_view(reinterpret_cast<const char*>(data), size));
    // Every member takes at least a few bytes, and each may only stretch the table by a few ids.
    FUZZ_CHECK(vocab.size() <= 65536 + 4 * size);
  } catch (const ruvelo::VocabularyError&) {
  }
  return 0;
}
