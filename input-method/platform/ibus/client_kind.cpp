#include "client_kind.h"

namespace ruvelo::ibus {
namespace {

constexpr std::string_view kGtk3Prefix = "gtk3-im:";
constexpr std::string_view kGtk2Prefix = "gtk-im:";
constexpr std::string_view kGtk4Prefix = "gtk4-im:";

// The program name GTK's module appends to its client name ("gtk3-im:gedit"), or "".
std::string_view gtkProgram(std::string_view clientName) {
  for (std::string_view prefix : {kGtk3Prefix, kGtk2Prefix, kGtk4Prefix}) {
    if (clientName.starts_with(prefix)) return clientName.substr(prefix.size());
  }
  return {};
}

// LibreOffice handles a click in its documents itself: GTK 3's button-press hook never runs there
// and the reset that follows is all the input method hears. Its GTK 3 plug-in names the program
// after the module ("libreoffice-writer").
bool takesClicksWithoutTheModule(std::string_view program) {
  return program.starts_with("libreoffice") || program == "soffice" || program == "soffice.bin";
}

// The toolkit of an unnamed client from its capabilities and content type; unknown for a client
// that may be Qt or GNOME Shell.
Toolkit toolkitOfCapabilities(unsigned capabilities, ContentType contentType,
                              bool gnomeShellServesWayland) {
  if ((capabilities & Capability::kSyncProcessKey) != 0) return Toolkit::gtk3;
  const unsigned qtLike = Capability::kPreeditText | Capability::kFocus | Capability::kSurroundingText;
  if ((capabilities & qtLike) != qtLike) return Toolkit::other;
  if (!gnomeShellServesWayland) return Toolkit::qt;
  // Qt's input context never sets a content type; GNOME Shell passes on the Wayland program's.
  return contentType.set() ? Toolkit::gnomeShell : Toolkit::unknown;
}

}  // namespace

Toolkit toolkitOfClient(std::string_view clientName) {
  if (clientName.empty()) return Toolkit::unknown;
  if (clientName == "QIBusInputContext") return Toolkit::qt;
  if (clientName == "xim") return Toolkit::xim;
  if (clientName == "gnome-shell") return Toolkit::gnomeShell;
  if (clientName.starts_with(kGtk4Prefix)) return Toolkit::gtk4;
  if (clientName.starts_with(kGtk3Prefix) || clientName.starts_with(kGtk2Prefix)) {
    return Toolkit::gtk3;
  }
  return Toolkit::other;
}

bool isGnomeDesktop(std::string_view currentDesktop) {
  while (!currentDesktop.empty()) {
    const auto colon = currentDesktop.find(':');
    if (currentDesktop.substr(0, colon) == "GNOME") return true;
    if (colon == std::string_view::npos) break;
    currentDesktop.remove_prefix(colon + 1);
  }
  return false;
}

bool gnomeShellServesWayland(std::string_view currentDesktop, std::string_view waylandDisplay,
                             std::string_view sessionType) {
  return isGnomeDesktop(currentDesktop) && (!waylandDisplay.empty() || sessionType == "wayland");
}

ClientProtocol clientProtocol(std::string_view clientName, unsigned capabilities,
                              bool gnomeShellServesWayland, ContentType contentType) {
  Toolkit toolkit = toolkitOfClient(clientName);
  if (toolkit == Toolkit::unknown) {
    toolkit = toolkitOfCapabilities(capabilities, contentType, gnomeShellServesWayland);
  }
  // GTK's asynchronous modes: an unconsumed key follows the signals sent before the reply, and the
  // module leaves the preedit to the engine on reset.
  const bool asynchronousGtk = (capabilities & Capability::kSyncProcessKey) != 0;

  ClientProtocol protocol;
  protocol.deleteSecondCopyOnReset = toolkit == Toolkit::qt;
  protocol.retypeSyllableClearedOnFocusOut = toolkit == Toolkit::qt || toolkit == Toolkit::xim;
  protocol.returnKeyUnconsumed = asynchronousGtk;
  // GTK 4 types the syllable into the text in either mode, except in a terminal (below).
  protocol.leaveSyllableForControlKeys =
      toolkit == Toolkit::gtk4 && !asynchronousGtk && contentType.terminal();
  const bool clicksTakenBeforeTheModule =
      toolkit == Toolkit::gtk3 && takesClicksWithoutTheModule(gtkProgram(clientName));
  protocol.commitOnReset =
      asynchronousGtk && (toolkit == Toolkit::gtk4 || clicksTakenBeforeTheModule);
  // Qt or GNOME Shell, not yet told apart: each would lose or double a preedit the other keeps.
  const bool qtOrGnomeShell = toolkit == Toolkit::unknown;
  // GTK 4's asynchronous module moves the preedit with a click before it resets; its synchronous
  // one mishandles a preedit begun over a selection and shortcuts that end one.
  const bool gtk4TextWidget = toolkit == Toolkit::gtk4 && !contentType.terminal();
  protocol.composeInText =
      (qtOrGnomeShell || (asynchronousGtk && clicksTakenBeforeTheModule) || gtk4TextWidget) &&
      (capabilities & Capability::kSurroundingText) != 0;
  return protocol;
}

}  // namespace ruvelo::ibus
