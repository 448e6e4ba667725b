#pragma once
// Why a file operation failed, in the texts' language. The C library words its reasons in English
// only on a Burmese desktop (Debian has no Burmese catalogue for it), so the reasons a user can
// meet while installing are the catalogue's own texts, worded as the C library words them.
// Thread-safety: a pure function.

#include <string>
#include <system_error>

#include "user_texts.h"

namespace ruvelo::setup {

// error's reason: one of the catalogue's texts for the usual file-system errors, the C library's
// wording for any other.
std::string errorReason(const std::error_code& error, const UserTexts& texts);

}  // namespace ruvelo::setup
