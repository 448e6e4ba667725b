#pragma once
// The Linux adapters' reasons for a failed file step, in the desktop's language (the installer's
// reasons for the usual file errors, through the catalogue). Thread-safety: as translated().

#include <string>
#include <system_error>

#include "catalogue.h"
#include "error_reason.h"

namespace ruvelo::setup {

inline std::string translatedReason(const std::error_code& error) {
  UserTexts texts;
  texts.translator = [](const char* english) { return translated(english); };
  return errorReason(error, texts);
}

}  // namespace ruvelo::setup
