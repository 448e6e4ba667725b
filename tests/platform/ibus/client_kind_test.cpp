#include "client_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace ruvelo::ibus {
namespace {

// The capabilities the clients set (IBus 1.5.27's GTK module with surrounding text, Qt 6, GNOME
// Shell, ibus-x11 with an on-the-spot preedit).
constexpr unsigned kGtkAsync = Capability::kPreeditText | Capability::kFocus |
                               Capability::kSurroundingText | Capability::kSyncProcessKey;
constexpr unsigned kGtkSync = Capability::kPreeditText | Capability::kFocus |
                              Capability::kSurroundingText;
constexpr unsigned kQt = kGtkSync;
constexpr unsigned kXim = Capability::kPreeditText | Capability::kFocus;

struct ProtocolCase {
  std::string name;
  std::string client;
  unsigned capabilities;
  ClientProtocol expected;
};

void PrintTo(const ProtocolCase& c, std::ostream* os) { *os << c.client << " " << c.capabilities; }

class ClientProtocolTable : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(ClientProtocolTable, FollowsTheClientsOwnHandlingOfThePreedit) {
  const ProtocolCase& c = GetParam();
  EXPECT_EQ(clientProtocol(c.client, c.capabilities), c.expected);
}

// Where GNOME Shell serves Wayland programs an unnamed client asking as Qt and GNOME Shell do may be
// either: the syllable is typed into the text until a content type or a name tells.
TEST(ClientProtocol, UnnamedQtLikeClientWhereGnomeShellServesWaylandComposesInTheText) {
  const ClientProtocol either = clientProtocol("", kQt, true);
  EXPECT_TRUE(either.composeInText);
  EXPECT_FALSE(either.returnKeyUnconsumed);
  EXPECT_FALSE(either.commitOnReset);
  // Qt's input context sets no content type: one set is GNOME Shell's.
  const ClientProtocol gnomeShell = clientProtocol("gnome-shell", kQt);
  EXPECT_EQ(clientProtocol("", kQt, true, ContentType{0, 1}), gnomeShell);
  EXPECT_EQ(clientProtocol("", kQt, true, ContentType{ContentType::kTerminalPurpose, 0}),
            gnomeShell);
  EXPECT_FALSE(gnomeShell.deleteSecondCopyOnReset);
  EXPECT_FALSE(gnomeShell.composeInText);
  // A name always wins over the session and the content type.
  EXPECT_TRUE(clientProtocol("QIBusInputContext", kQt, true).deleteSecondCopyOnReset);
  EXPECT_FALSE(clientProtocol("QIBusInputContext", kQt, true).composeInText);
  EXPECT_EQ(clientProtocol("gnome-shell", kQt, true), gnomeShell);
  // Elsewhere it is Qt, content type or not.
  EXPECT_EQ(clientProtocol("", kQt, false, ContentType{0, 1}),
            clientProtocol("QIBusInputContext", kQt));
}

// GNOME on X11: Qt programs type through their own input context, GNOME Shell's client serves only
// the shell's entries.
TEST(GnomeShellServesWayland, OnlyOnAGnomeDesktopWithWayland) {
  EXPECT_TRUE(gnomeShellServesWayland("GNOME", "wayland-0", ""));
  EXPECT_TRUE(gnomeShellServesWayland("ubuntu:GNOME", "", "wayland"));
  EXPECT_FALSE(gnomeShellServesWayland("GNOME", "", "x11"));
  EXPECT_FALSE(gnomeShellServesWayland("GNOME", "", ""));
  EXPECT_FALSE(gnomeShellServesWayland("KDE", "wayland-0", "wayland"));
  EXPECT_FALSE(gnomeShellServesWayland("", "wayland-0", ""));
}

TEST(IsGnomeDesktop, ReadsEachNameOfTheList) {
  EXPECT_TRUE(isGnomeDesktop("GNOME"));
  EXPECT_TRUE(isGnomeDesktop("ubuntu:GNOME"));
  EXPECT_TRUE(isGnomeDesktop("GNOME:GNOME-Classic"));
  EXPECT_FALSE(isGnomeDesktop("KDE"));
  EXPECT_FALSE(isGnomeDesktop("GNOME-Flashback"));
  EXPECT_FALSE(isGnomeDesktop(""));
}

// {key returned unconsumed, control keys leave the syllable, engine commits on reset, syllable
//  composed in the text, second copy deleted on reset, syllable cleared on focus out retyped}
INSTANTIATE_TEST_SUITE_P(
    Clients, ClientProtocolTable,
    ::testing::Values(
        // GTK 3 commits before the reset of a click itself; the key goes back after the commit.
        ProtocolCase{"Gtk3Async", "gtk3-im:gedit", kGtkAsync, {true, false, false}},
        // Synchronous GTK commits on reset, and needs the key forwarded behind the commit.
        ProtocolCase{"Gtk3Sync", "gtk3-im:gedit", kGtkSync, {false, false, false}},
        // GTK 4 moves the preedit with a click before it resets: the syllable goes into the text.
        ProtocolCase{"Gtk4Async", "gtk4-im:gnome-text-editor", kGtkAsync,
                     {true, false, true, true}},
        // Synchronous GTK 4 mishandles shortcuts and a preedit begun over a selection: the
        // syllable goes into the text there too.
        ProtocolCase{"Gtk4Sync", "gtk4-im:gnome-text-editor", kGtkSync,
                     {false, false, false, true}},
        // LibreOffice takes its clicks before GTK 3's hook: only the reset tells of them.
        // and the syllable is typed into its text as it is composed.
        ProtocolCase{"LibreOffice", "gtk3-im:libreoffice-writer", kGtkAsync,
                     {true, false, true, true}},
        ProtocolCase{"LibreOfficeSync", "gtk3-im:libreoffice-writer", kGtkSync,
                     {false, false, false}},
        // A program whose name only starts like a known one is not taken for it.
        ProtocolCase{"Gtk3NamedLikeNothingKnown", "gtk3-im:libre", kGtkAsync, {true, false, false}},
        // Qt commits its own copy before it resets; the daemon's second copy is deleted.
        ProtocolCase{"Qt", "QIBusInputContext", kQt, {false, false, false, false, true, true}},
        // ibus-x11 serves every X program: the focus may move before the client leaves it.
        ProtocolCase{"Xim", "xim", kXim, {false, false, false, false, false, true}},
        ProtocolCase{"GnomeShell", "gnome-shell", kQt, {false, false, false}},
        ProtocolCase{"DaemonsFakeContext", "fake", 0, {false, false, false}},
        // The first focus of a new engine carries no name: the capabilities decide.
        ProtocolCase{"UnnamedAsyncGtk", "", kGtkAsync, {true, false, false}},
        ProtocolCase{"UnnamedQtLike", "", kQt, {false, false, false, false, true, true}},
        ProtocolCase{"UnnamedXimLike", "", kXim, {false, false, false}},
        ProtocolCase{"UnnamedNoCapabilities", "", 0, {false, false, false}}),
    [](const auto& test) { return test.param.name; });

// A terminal deletes no surrounding text: GTK 4 keeps the preedit there.
TEST(ClientProtocol, Gtk4TerminalKeepsThePreedit) {
  const ClientProtocol terminal = clientProtocol("gtk4-im:kgx", kGtkAsync, false,
                                                 ContentType{ContentType::kTerminalPurpose, 0});
  EXPECT_FALSE(terminal.composeInText);
  EXPECT_TRUE(terminal.commitOnReset);
  EXPECT_TRUE(clientProtocol("gtk4-im:kgx", kGtkAsync, false, ContentType{0, 1}).composeInText);
  // In the synchronous mode it loses forwarded control keys and commits the preedit before it acts
  // on them.
  const ClientProtocol synchronousTerminal = clientProtocol(
      "gtk4-im:kgx", kGtkSync, false, ContentType{ContentType::kTerminalPurpose, 0});
  EXPECT_FALSE(synchronousTerminal.composeInText);
  EXPECT_TRUE(synchronousTerminal.leaveSyllableForControlKeys);
}

TEST(ToolkitOfClient, ReadsTheNamesTheModulesGive) {
  EXPECT_EQ(toolkitOfClient("gtk3-im:firefox-esr"), Toolkit::gtk3);
  EXPECT_EQ(toolkitOfClient("gtk-im:gimp"), Toolkit::gtk3);
  EXPECT_EQ(toolkitOfClient("gtk4-im:(1234)"), Toolkit::gtk4);
  EXPECT_EQ(toolkitOfClient("QIBusInputContext"), Toolkit::qt);
  EXPECT_EQ(toolkitOfClient("xim"), Toolkit::xim);
  EXPECT_EQ(toolkitOfClient("gnome-shell"), Toolkit::gnomeShell);
  EXPECT_EQ(toolkitOfClient("gtk3-imx"), Toolkit::other);
  EXPECT_EQ(toolkitOfClient(""), Toolkit::unknown);
}

}  // namespace
}  // namespace ruvelo::ibus
