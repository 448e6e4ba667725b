/*
 * Makes the parent folder if needed, then has GLib write the text, turning a failure of either
 * step into a sentence for the user.
 */
#include "replace_file.h"

#include <glib.h>

#include <system_error>

#include "translated_reason.h"

namespace ruvelo::setup {

std::string replaceFile(const std::filesystem::path& file, std::string_view text) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) {
    return filled(translated("cannot create %s: %s"),
                  {file.parent_path().string(), translatedReason(error)});
  }
  GError* failure = nullptr;
  // The length is passed because a string_view need not end in a zero byte. GLib's own message,
  // when there is one, is returned as it stands.
  if (!g_file_set_contents_full(file.c_str(), text.data(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0644, &failure)) {
    std::string reason = failure != nullptr
                             ? failure->message
                             : filled(translated("cannot write %s"), {file.string()});
    g_clear_error(&failure);
    return reason;
  }
  return {};
}

}  // namespace ruvelo::setup
