#pragma once
// A small file written whole: its folder made when missing, the text written to a temporary file
// that replaces `file` only once complete (GLib's consistent write), so that a reader never sees
// half of it. Thread-safety: any thread.

#include <filesystem>
#include <string>
#include <string_view>

namespace ruvelo::setup {

// Empty on success, else why not, in the desktop's language where the reason is ours.
std::string replaceFile(const std::filesystem::path& file, std::string_view text);

}  // namespace ruvelo::setup
