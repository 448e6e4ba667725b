#pragma once
// How the IBus client in front of the engine treats a syllable the engine shows as preedit, told
// apart only by what the daemon reports: the name the client gave when it created its input context
// (passed with every focus once the daemon knows the engine takes focus ids) and the capabilities
// it set. Never by timing.
//
// What the clients do (IBus 1.5.27, GTK 3.24, GTK 4.8, Qt 6.4, GNOME Shell 43, as read from their
// sources and seen through a private daemon):
//
//   GTK 3 and GTK 4 ("gtk3-im:<program>", "gtk4-im:<program>"): one input context per widget. The
//     module says it commits the preedit itself (client-commit-preedit), so the daemon never
//     commits it on focus out or reset. On focus out the module commits the preedit it shows when
//     its mode is commit. On reset it commits only in synchronous mode (IBUS_ENABLE_SYNC_MODE=1);
//     GTK 3 also commits before the reset a left click sends (its button-press hook), but GTK 4 has
//     no such hook, and programs that take the click themselves (LibreOffice) get the reset alone.
//     In the asynchronous modes (GTK 3's default, and GTK 4's default "2", a reply awaited in a
//     nested main loop) the module sets IBUS_CAP_SYNC_PROCESS_KEY and gives an unconsumed key to
//     the widget after the signals that came before the reply. A forwarded key is put back into
//     GTK 3's event queue, but GTK 4 feeds it into its own input context again, where only printable
//     keys become text: Tab, Return and shortcuts forwarded to GTK 4 vanish.
//   Qt ("QIBusInputContext"): one input context per application, the focus staying on it when the
//     widget changes. Before a widget loses focus, its window is left or the user clicks into the
//     text, Qt commits its own copy of the preedit and then resets; a program's reset() drops the
//     copy. Qt ignores the preedit mode, so in commit mode the daemon commits the same preedit
//     again on that reset, and the second copy reaches Qt after the focus moved (into the next
//     field, or at the click point). Clear mode would lose the syllable wherever the daemon clears
//     the preedit before Qt commits: a switch of engine, and the focus moving to another program
//     (the daemon hears of the other program's focus before Qt, which deactivates its window only
//     a moment later). So Qt gets commit mode, and on reset the engine deletes the copy the daemon
//     has just committed (delete-surrounding, just behind it; both are dropped when no Qt widget
//     has the focus any more). A program's reset() then drops the syllable, as Qt means it to.
//     When another program's input context takes the focus first, the daemon moves the engine
//     there and clears the preedit in Qt (its own copy too) without committing it, expecting the
//     client to commit on its focus out as GTK's module does; the engine's signals are cut by
//     then. The engine keeps that syllable and types it when the focus comes back to the same Qt
//     input context, where Qt's caret still stands at the cleared preedit; an engine switch, which
//     also ends in a focus out but commits a commit-mode preedit, is followed by a disable.
//   GTK 4 in synchronous mode: the engine's signals are handled only after the key returns. There
//     a text view resets (and so commits the preedit in place) before it types Return or Tab, and
//     an entry commits it on the focus out of Tab; a key that does neither leaves the preedit
//     composing, shown where it was. A shortcut (Control+A) makes GTK 4 commit nothing: forwarded
//     it vanishes, returned it selects before the commit arrives to replace the selection. And a
//     preedit begun over a selection makes GtkText delete the selection, which resets the input
//     context from inside the preedit's start: the module commits the preedit there and leaves the
//     caret before it, so the rest of the syllable would go in front (the module tells the engine
//     of a selection only in a text view). So in this mode too the syllable is typed into the text
//     as it is composed (below), except in a terminal, which keeps the preedit and these rules.
//     In GTK 4's asynchronous mode a click into a text view moves the caret, and the preedit with
//     it, before the module sends the reset it makes of the click: whatever the engine commits then
//     lands at the click point. There (as for LibreOffice below) the syllable is typed into the
//     text as it is composed, which GtkText and GtkTextView honour; not for a terminal (content
//     purpose terminal: VTE deletes no surrounding text), which keeps the preedit.
//   ibus-x11 ("xim"): synchronous; the key returned unconsumed reaches the X client before the
//     commit, a forwarded key after it. The daemon commits a commit-mode preedit on reset and
//     focus out. But one ibus-x11 serves every X program, and when the program taking the focus
//     tells it before the one leaving does, the daemon moves the engine first and clears the
//     preedit without a commit (as for Qt above); the client keeps no copy. Such a syllable is
//     typed when the focus comes back, as for Qt. When the client leaves the focus first, the
//     daemon commits the preedit and gives the focus to its own input context ("fake") before any
//     other: that focus tells the engine to drop what it kept.
//   GNOME Shell ("gnome-shell", Wayland clients through text-input): the compositor commits a
//     commit-mode preedit on focus out and reset; forwarded keys reach the client in order.
//   LibreOffice through GTK 3's asynchronous module: a click into its documents ends the preedit
//     before the input method hears of it (LibreOffice clears it, resets the input context and
//     shows the same preedit again at the cursor, which the click then moves), so whatever the
//     engine commits on that reset lands at the click point, and dropping it loses the syllable.
//     There the syllable is typed into the text as it is composed instead, each change replacing
//     what was typed of it (delete-surrounding, which LibreOffice's text views and its generic
//     accessible-text fallback honour): a click, a reset or a switch then leaves it in place.
//   Every client, on disable or an engine switch: the daemon commits a commit-mode preedit and
//     drops a clear-mode one; the engine's own commit would arrive after its signals were cut.
//
// The first focus of the first engine the daemon makes comes without a client name (the daemon
// learns that the engine takes focus ids only after it sent it; it remembers that for the engines
// it makes later, and the one engine it moves between input contexts names the client on each
// later focus); the capabilities, which follow every focus, and the content type then choose: the
// asynchronous GTK capability means GTK; a preedit with surrounding text and neither is how both
// Qt and GNOME Shell ask. Where GNOME Shell is not the Wayland compositor it means Qt: on GNOME's
// X11 session GNOME Shell's client serves only the shell's own entries, and a Qt program taken for
// GNOME Shell would get its syllables twice. Where GNOME Shell is the Wayland compositor (a GNOME
// desktop with a Wayland display) it is either: Qt programs with QT_IM_MODULE=ibus keep their own
// input context there. A content type set (purpose or hints not zero) means GNOME Shell, which
// passes on the Wayland program's; Qt 6.4's input context never sets one. Without one, nothing the
// daemon reports tells them apart until a named focus (Qt moves the focus between its widgets
// without losing the daemon's, so that may come late), and no preedit rule serves both: Qt needs
// the daemon's second copy of a commit-mode preedit deleted on reset, which in GNOME Shell would
// delete the only one, and a clear-mode one is lost in GNOME Shell (the compositor drops it on
// focus out). There the syllable is typed into the text as composed (delete-surrounding, which
// both pass on to the widget), as for LibreOffice below, until a named focus tells which client it
// is.
//
// Pure: no IBus headers.

#include <string_view>

namespace ruvelo::ibus {

enum class Toolkit { unknown, gtk3, gtk4, qt, xim, gnomeShell, other };

// The client's toolkit from the name it gave the daemon ("" when the focus carried none).
Toolkit toolkitOfClient(std::string_view clientName);

// IBus capability bits the rules read (the values of IBusCapabilite).
namespace Capability {
inline constexpr unsigned kPreeditText = 1u << 0;
inline constexpr unsigned kFocus = 1u << 3;
inline constexpr unsigned kSurroundingText = 1u << 5;
inline constexpr unsigned kSyncProcessKey = 1u << 7;
}  // namespace Capability

// What the engine does for one client.
// The preedit is always sent in IBus's commit mode: whoever clears it on focus out, reset or an
// engine switch (the daemon or the client's module) commits it; in clear mode it would be dropped
// there (the engine's own commit then comes too late or goes to the wrong place).
struct ClientProtocol {
  // A key that ends a syllable and belongs to the application is returned unconsumed after the
  // commit; otherwise it is forwarded after the commit and reported consumed.
  bool returnKeyUnconsumed = false;
  // A key that belongs to the application, types no text and is no shortcut (Return, Tab,
  // Escape, arrows) is returned unconsumed with the syllable left composing: the client commits
  // its preedit in place before it acts on the key (GTK 4 in synchronous mode, which loses
  // forwarded keys and hands an unconsumed key to the widget before the commit arrives). Text keys
  // and shortcuts are still committed and forwarded there.
  bool leaveSyllableForControlKeys = false;
  // On reset the engine commits the syllable itself: nothing else does in this client.
  bool commitOnReset = false;
  // The syllable is typed into the client's text as it is composed, each change deleting what
  // differs of it (delete-surrounding) and committing the rest, and is never a preedit: for a
  // client that moves a preedit on a click before the engine hears of it (LibreOffice, above), and
  // for an unnamed client that may be Qt or GNOME Shell (above). The key that ends a syllable then
  // goes back unconsumed: the text is there already.
  bool composeInText = false;
  // The client commits its own copy of a commit-mode preedit before it resets, and the daemon
  // commits it again on that reset (Qt, above): the engine deletes the second copy when the reset
  // reaches it.
  bool deleteSecondCopyOnReset = false;
  // A syllable still shown when the focus goes (the daemon cleared it without a commit when the
  // focus moved to another program: Qt and ibus-x11, above) is typed when the focus comes back to
  // the client, unless the daemon's own input context had the focus in between.
  bool retypeSyllableClearedOnFocusOut = false;

  bool operator==(const ClientProtocol&) const = default;
};

// The content type the client set for the focused widget (IBusInputPurpose, IBusInputHints).
struct ContentType {
  static constexpr unsigned kTerminalPurpose = 10;  // IBUS_INPUT_PURPOSE_TERMINAL
  unsigned purpose = 0;
  unsigned hints = 0;
  bool set() const { return purpose != 0 || hints != 0; }
  bool terminal() const { return purpose == kTerminalPurpose; }
};

// The protocol for a client with this name ("" when unknown), these capabilities and this content
// type, with GNOME Shell serving the session's Wayland programs or not.
ClientProtocol clientProtocol(std::string_view clientName, unsigned capabilities,
                              bool gnomeShellServesWayland = false, ContentType contentType = {});

// Whether an XDG_CURRENT_DESKTOP value ("ubuntu:GNOME") names GNOME.
bool isGnomeDesktop(std::string_view currentDesktop);

// Whether GNOME Shell is the Wayland compositor the input method's programs type through: a GNOME
// desktop (XDG_CURRENT_DESKTOP) with a Wayland display (WAYLAND_DISPLAY, which GNOME Shell sets for
// the daemon it starts) or a Wayland session (XDG_SESSION_TYPE).
bool gnomeShellServesWayland(std::string_view currentDesktop, std::string_view waylandDisplay,
                             std::string_view sessionType);

}  // namespace ruvelo::ibus
