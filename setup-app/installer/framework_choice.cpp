#include "framework_choice.h"

#include <sstream>

namespace ruvelo::setup {
namespace {

std::string_view trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

Named namedByName(std::string_view name) {
  if (name == "ibus") return Named::ibus;
  // fcitx5's GTK and Qt modules and its XIM server are all called "fcitx".
  if (name == "fcitx" || name == "fcitx5") return Named::fcitx5;
  return Named::none;
}

Framework frameworkOf(Named named) {
  return named == Named::fcitx5 ? Framework::fcitx5 : Framework::ibus;
}

// The framework the set variables agree on; none when none names one or they disagree.
Named agreedByEnvironment(const FrameworkEvidence& evidence) {
  Named agreed = Named::none;
  for (Named named : {namedByModule(evidence.gtkIMModule), namedByModule(evidence.qtIMModule),
                      namedByXModifiers(evidence.xModifiers)}) {
    if (named == Named::none) continue;
    if (agreed != Named::none && agreed != named) return Named::none;
    agreed = named;
  }
  return agreed;
}

}  // namespace

const char* frameworkName(Framework framework) {
  return framework == Framework::fcitx5 ? "fcitx5" : "ibus";
}

Named namedByModule(std::string_view value) { return namedByName(trimmed(value)); }

Named namedByXModifiers(std::string_view value) {
  value = trimmed(value);
  constexpr std::string_view prefix = "@im=";
  if (!value.starts_with(prefix)) return Named::none;
  return namedByName(value.substr(prefix.size()));
}

Named namedByIMConfig(std::string_view fileText) {
  // im-config writes one "run_im NAME" line; the shell runs the last one it meets.
  Named named = Named::none;
  bool found = false;
  std::istringstream lines{std::string(fileText)};
  std::string line;
  while (std::getline(lines, line)) {
    std::string_view text = trimmed(line);
    if (!text.starts_with("run_im") || text.size() == 6 || (text[6] != ' ' && text[6] != '\t')) {
      continue;
    }
    const std::string_view name = trimmed(text.substr(6));
    named = name == "fcitx5" ? Named::fcitx5 : name == "ibus" ? Named::ibus : Named::none;
    found = true;
  }
  return found ? named : Named::none;
}

Framework chooseFramework(const FrameworkEvidence& evidence) {
  if (evidence.fcitx5Running != evidence.ibusRunning) {
    return evidence.fcitx5Running ? Framework::fcitx5 : Framework::ibus;
  }
  if (Named named = agreedByEnvironment(evidence); named != Named::none) return frameworkOf(named);
  // The user's choice replaces the system's ("default" and "auto" leave it to the system's).
  if (Named named = namedByIMConfig(evidence.userIMConfig); named != Named::none) {
    return frameworkOf(named);
  }
  return frameworkOf(namedByIMConfig(evidence.systemIMConfig));
}

}  // namespace ruvelo::setup
