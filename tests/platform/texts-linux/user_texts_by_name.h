#pragma once

#include <string>
#include <utility>
#include <vector>

#include "user_texts.h"

namespace ruvelo {

// Every text of the table, by name. The fields are listed by hand, so a text added to the table
// must be added here for the tests of its wording to see it.
inline std::vector<std::pair<const char*, std::string>> userTextsByName(const UserTexts& t) {
  return {{"setupSubtitle", t.setupSubtitle},
          {"switchHowTo", t.switchHowTo},
          {"layoutHowTo", t.layoutHowTo},
          {"voiceHowTo", t.voiceHowTo},
          {"frameworkNote", t.frameworkNote},
          {"demonstrationModel", t.demonstrationModel},
          {"installedAndEnabled", t.installedAndEnabled},
          {"installedNotEnabled", t.installedNotEnabled},
          {"removed", t.removed},
          {"removedDeleteThisApp", t.removedDeleteThisApp},
          {"providedBySystem", t.providedBySystem},
          {"turnedOff", t.turnedOff},
          {"leftoverCopy", t.leftoverCopy},
          {"leftoverRemoved", t.leftoverRemoved},
          {"inputSystemNotRunning", t.inputSystemNotRunning},
          {"inputSystemNotOffering", t.inputSystemNotOffering},
          {"listeningSubtitle", t.listeningSubtitle},
          {"writingSubtitle", t.writingSubtitle},
          {"microphonePermission", t.microphonePermission},
          {"microphoneFailed", t.microphoneFailed},
          {"microphoneNoSoundServer", t.microphoneNoSoundServer},
          {"microphoneNoInputDevice", t.microphoneNoInputDevice},
          {"microphoneBusy", t.microphoneBusy},
          {"microphoneNotAnswering", t.microphoneNotAnswering},
          {"microphoneServerLost", t.microphoneServerLost},
          {"microphoneStopped", t.microphoneStopped},
          {"voiceStopped", t.voiceStopped}};
}

}  // namespace ruvelo
