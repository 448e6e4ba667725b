/*
 * Turns an error code into a reason the user can read. Known errno values get a fixed text that
 * goes through the caller's translator, and any other code falls back to its own message.
 */
#include "error_reason.h"

#include <cerrno>

namespace ruvelo::setup {
namespace {

// Returns the untranslated text, which errorReason passes to tr; null means the value has no text
// here.
const char* knownReason(int value) {
  switch (value) {
    case ENOSPC:
      return N_("No space left on device");
    case EDQUOT:
      return N_("Disk quota exceeded");
    case EACCES:
      return N_("Permission denied");
    case EPERM:
      return N_("Operation not permitted");
    case EROFS:
      return N_("Read-only file system");
    case ENOENT:
      return N_("No such file or directory");
    case EEXIST:
      return N_("File exists");
    case ENOTDIR:
      return N_("Not a directory");
    case EISDIR:
      return N_("Is a directory");
    case ENOTEMPTY:
      return N_("Directory not empty");
    case ENAMETOOLONG:
      return N_("File name too long");
    case ELOOP:
      return N_("Too many levels of symbolic links");
    case EXDEV:
      return N_("Invalid cross-device link");
    case EBUSY:
      return N_("Device or resource busy");
    case EIO:
      return N_("Input/output error");
    case ENOTSUP:
      return N_("Operation not supported");
    default:
      return nullptr;
  }
}

}  // namespace

std::string errorReason(const std::error_code& error, const UserTexts& texts) {
  // A value is an errno only in these two categories; in another category the same number could
  // mean something else and would pick a wrong reason.
  const bool isErrno =
      error.category() == std::generic_category() || error.category() == std::system_category();
  const char* known = isErrno ? knownReason(error.value()) : nullptr;
  return known != nullptr ? texts.tr(known) : error.message();
}

}  // namespace ruvelo::setup
