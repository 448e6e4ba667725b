#pragma once
// The settings RuveloInput reads from its bundle's information dictionary at start-up.
//
// Thread: any (pure functions).

#include <string>

#include "property_list.h"

namespace ruvelo::app {

inline constexpr const char* kDefaultConnectionName = "com.ruvelo.inputmethod.Ruvelo_Connection";
inline constexpr const char* kDefaultEngineName = "ruvelo";
inline constexpr const char* kDefaultProductPage = "https://ruvelo.org/";
// The setup app's bundle identifier, which "About Ruvelo…" opens.
inline constexpr const char* kSetupAppIdentifier = "com.ruvelo.mac";

struct InputMethodSettings {
  std::string connection;   // "InputMethodConnectionName": the IBus bus name (component name)
  std::string engineName;   // "RVEngineName": the IBus engine name
  std::string productPage;  // "RVProductPage": opened when the setup app is not found
  std::string language;     // "RVLanguage"
  std::string displayName;  // "CFBundleDisplayName"
  std::string version;      // "CFBundleShortVersionString"
};

// Each value from its key when that holds a string, otherwise the built-in default.
InputMethodSettings inputMethodSettings(const PlistDict& info);

}  // namespace ruvelo::app
