#pragma once
// The session's real recognition: MyanmarAsr with every window and the syllable language model,
// built from the input method's bundle or, when the user has one that loads, from their own model
// folder (model_choice.h); and MyanmarAsr::phraseCut.
//
// Threads: the factories, loadMyanmarAsr and the recognisers they build run on the session's work
// queue (or a command's own thread), never on the input method's main thread.

#include <memory>
#include <string>

#include "acoustic_model_runtime.h"
#include "bundle.h"
#include "model_choice.h"
#include "myanmar_asr.h"
#include "recogniser.h"

namespace ruvelo {

// Builds MyanmarAsr(bundle, allWindows: true, useWords: true) with runtimes from makeRuntime.
// The bundle must outlive every recogniser built.
RecogniserFactory myanmarAsrFactory(std::shared_ptr<const Bundle> bundle,
                                    RuntimeFactory makeRuntime);

// A recogniser loaded from the folder that model_choice.h prefers.
struct LoadedAsr {
  std::shared_ptr<const MyanmarAsr> asr;
  ModelChoice model;
};

// MyanmarAsr(allWindows: true, useWords) from the user's folder when it is complete, loads and
// agrees with its vocabulary, else from the bundled folder (the choice says why). Throws as
// MyanmarAsr does when the bundled folder cannot be loaded either.
LoadedAsr loadMyanmarAsr(const ModelFolders& folders, const ModelFolderFiles& files, bool useWords,
                         const RuntimeFactory& makeRuntime);

// The recogniser of asr, with the notice it gives the session (empty for none).
std::shared_ptr<Recogniser> asrRecogniser(std::shared_ptr<const MyanmarAsr> asr,
                                          std::string notice);

// Builds the recogniser with loadMyanmarAsr (beam search when the pair file is there) at every
// call, so that a model the user put in place since the last load is seen; when the user's folder
// was passed over, the recogniser's notice says why, in the texts' language.
RecogniserFactory myanmarAsrFactory(ModelFolders folders, RuntimeFactory makeRuntime,
                                    UserTexts texts = {});

PhraseCutter myanmarAsrPhraseCut();

}  // namespace ruvelo
