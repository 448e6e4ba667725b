#pragma once
// The session's real recognition: MyanmarAsr built from the input method's bundle with every window
// and the syllable language model, and MyanmarAsr::phraseCut.
//
// Threads: the factory and the recogniser it builds run on the session's work queue.

#include <memory>

#include "acoustic_model_runtime.h"
#include "bundle.h"
#include "recogniser.h"

namespace ruvelo {

// Builds MyanmarAsr(bundle, allWindows: true, useWords: true) with runtimes from makeRuntime.
// The bundle must outlive every recogniser built.
RecogniserFactory myanmarAsrFactory(std::shared_ptr<const Bundle> bundle,
                                    RuntimeFactory makeRuntime);

PhraseCutter myanmarAsrPhraseCut();

}  // namespace ruvelo
