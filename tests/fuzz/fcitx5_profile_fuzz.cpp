// fcitx5's profile as the user's file may hold it: any bytes are malformed (nothing edited) or a
// profile that, with Ruvelo added, lists it, and without it lists it nowhere.

#include <string>
#include <string_view>

#include "fcitx5_profile.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ruvelo::setup;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<bool> listed = profileLists(text, "ruvelo");
  const std::optional<std::string> added = profileWithItem(text, "ruvelo", "us");
  const std::optional<std::string> removed = profileWithoutItem(text, "ruvelo");
  FUZZ_CHECK(listed.has_value() == added.has_value());
  FUZZ_CHECK(listed.has_value() == removed.has_value());
  if (added) {
    FUZZ_CHECK(profileLists(*added, "ruvelo") == true);
    const std::optional<std::string> again = profileWithoutItem(*added, "ruvelo");
    FUZZ_CHECK(again && profileLists(*again, "ruvelo") == false);
  }
  if (removed) FUZZ_CHECK(profileLists(*removed, "ruvelo") == false);
  return 0;
}
