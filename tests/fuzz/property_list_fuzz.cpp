// Property lists: any bytes give a dictionary or a PlistError; nothing overflows the stack.

#include <string_view>

#include "fuzz_target.h"
#include "property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const ruvelo::PlistDict dict = ruvelo::parsePropertyList(
        std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.plist");
    (void)ruvelo::stringValue(dict, "CFBundleIdentifier");
  } catch (const ruvelo::PlistError&) {
  }
  return 0;
}
