#pragma once
// Test helper: text written as space-separated hex code points ("1000 1031").

#include <sstream>
#include <string>

namespace ruvelo::testing {

inline std::u32string u(const std::string& hex) {
  std::istringstream in(hex);
  std::u32string text;
  for (std::string word; in >> word;)
    text.push_back(static_cast<char32_t>(std::stoul(word, nullptr, 16)));
  return text;
}

}  // namespace ruvelo::testing
