#pragma once
// The language of a test that shows texts: the build tree's catalogues, in the language the
// environment names (as a desktop's programs do), and the folder its screenshots go to, which
// RUVELO_SCREENSHOT_FOLDER replaces when set (the Burmese runs keep theirs apart).
//
// Thread-safety: call useTestLanguage at start-up, before other threads run.

#include <cstdlib>
#include <string>

#include "catalogue.h"

namespace ruvelo::testing {

inline bool useTestLanguage() {
  useDesktopLanguage(RUVELO_BUILD_LOCALE_DIR);
  return true;
}

// Whether the environment asks for Burmese.
inline bool inBurmese() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::string(value).rfind("my", 0) == 0;
  }
  return false;
}

inline std::string screenshotFolder(const char* builtIn) {
  const char* chosen = std::getenv("RUVELO_SCREENSHOT_FOLDER");
  return chosen != nullptr && *chosen != '\0' ? chosen : builtIn;
}

}  // namespace ruvelo::testing
