#pragma once
// Where ruvelo-cli finds the input method's resources (model, vocabulary, syllable pairs) when no
// --resources folder is given. Defined in transcribe_command.cpp; dictate uses it too.

#include <filesystem>

namespace ruvelo::cli {

// The first of these that holds the acoustic model "MyanmarASR.mlmodelc", else the first that
// exists (so that a missing model is reported as such):
//   1. the Resources folder of the bundle this program runs from (X.app/Contents/MacOS/ruvelo-cli);
//   2. RuveloInput.app/Contents/Resources next to this program, or one or two folders up (the
//      build tree puts ruvelo-cli in tools/cli/ and RuveloInput.app at its top);
//   3. the installed input method bundle's, seen from the installed bin folder
//      (/usr/bin/../lib/ruvelo/RuveloInput.app);
//   4. the source tree's input-method/resources folder this program was built from, only when the
//      program runs from that build tree.
std::filesystem::path defaultResources();

}  // namespace ruvelo::cli
