// Which framework serves Ruvelo, from what a session shows: the daemons, the environment and
// im-config, in that order, with IBus when nothing names fcitx5.
#include "framework_choice.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake_setup_platform.h"

namespace ruvelo::setup {
namespace {

// The choice sits between comment lines, so the reader has to find the run_im line among them.
constexpr const char* kFcitx5Config = "# im-config(8) generated on Sun, 03 Jan 2027\nrun_im fcitx5\n"
                                      "# im-config signature: 0123456789abcdef  -\n";
constexpr const char* kIBusConfig = "run_im ibus\n";
// The word default names no framework, so the decision passes on to the next source of evidence.
constexpr const char* kDebianDefault = "# This file is sourced by im-launch\nrun_im default\n";

TEST(FrameworkChoice, FromTheSessionsEvidence) {
  struct Case {
    const char* name;
    FrameworkEvidence evidence;
    Framework expected;
  };
  auto environment = [](const char* gtk, const char* qt, const char* x) {
    FrameworkEvidence e;
    e.gtkIMModule = gtk;
    e.qtIMModule = qt;
    e.xModifiers = x;
    return e;
  };
  // Takes evidence by value and adds to it, so the helpers nest: running(false, true,
  // imConfig(..., environment(...))) fills in the daemons, im-config and the variables together.
  auto running = [](bool ibus, bool fcitx5, FrameworkEvidence e = {}) {
    e.ibusRunning = ibus;
    e.fcitx5Running = fcitx5;
    return e;
  };
  // The user's file comes first because it outranks the system's: a user's run_im ibus wins over a
  // system's run_im fcitx5.
  auto imConfig = [](const char* user, const char* system, FrameworkEvidence e = {}) {
    e.userIMConfig = user;
    e.systemIMConfig = system;
    return e;
  };
  // The rows fix how one source gives way to the next. Two running daemons decide nothing, so the
  // variables are asked. These are not a vote: ibus, fcitx and @im=fcitx disagree, and with no
  // im-config the result is IBus, not the majority's fcitx5. The name fcitx also depends on where
  // it stands: in the variables it leads to fcitx5, but as run_im fcitx it does not.
  const std::vector<Case> cases = {
      {"nothing at all", {}, Framework::ibus},
      {"only fcitx5 runs", running(false, true), Framework::fcitx5},
      {"only IBus runs", running(true, false), Framework::ibus},
      // A running daemon outweighs a stale environment and im-config.
      {"fcitx5 runs, the environment says IBus",
       running(false, true, imConfig(kIBusConfig, "", environment("ibus", "ibus", "@im=ibus"))),
       Framework::fcitx5},
      {"IBus runs, the environment says fcitx", running(true, false, environment("fcitx", "", "")),
       Framework::ibus},
      {"both run, the environment decides",
       running(true, true, environment("fcitx", "fcitx", "@im=fcitx")), Framework::fcitx5},
      {"both run and nothing else: IBus", running(true, true), Framework::ibus},
      {"not running, fcitx5's environment", environment("fcitx", "fcitx", "@im=fcitx"),
       Framework::fcitx5},
      {"only XMODIFIERS names fcitx", environment("", "", "@im=fcitx"), Framework::fcitx5},
      {"QT_IM_MODULE=fcitx5", environment("", "fcitx5", ""), Framework::fcitx5},
      {"IBus's environment", environment("ibus", "ibus", "@im=ibus"), Framework::ibus},
      // Variables that disagree say nothing: im-config decides.
      {"variables disagree, im-config says fcitx5",
       imConfig(kFcitx5Config, "", environment("ibus", "fcitx", "")), Framework::fcitx5},
      {"variables disagree, nothing else", environment("ibus", "fcitx", "@im=fcitx"),
       Framework::ibus},
      {"GTK's own simple module names none", environment("gtk-im-context-simple", "", "@im=none"),
       Framework::ibus},
      {"the user's im-config says fcitx5", imConfig(kFcitx5Config, kDebianDefault),
       Framework::fcitx5},
      {"the user's says IBus over the system's fcitx5", imConfig(kIBusConfig, "run_im fcitx5\n"),
       Framework::ibus},
      {"the system's says fcitx5", imConfig("", "run_im fcitx5\n"), Framework::fcitx5},
      {"the user's 'default' leaves it to the system's", imConfig(kDebianDefault, "run_im fcitx5\n"),
       Framework::fcitx5},
      {"Debian's default im-config", imConfig("", kDebianDefault), Framework::ibus},
      {"fcitx 4 is not fcitx5", imConfig("run_im fcitx\n", ""), Framework::ibus},
      {"a commented choice is none", imConfig("# run_im fcitx5\n", ""), Framework::ibus},
      {"the last run_im line counts", imConfig("run_im ibus\nrun_im fcitx5\n", ""),
       Framework::fcitx5},
  };
  testing::FakeFrameworkProbe probe;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the whole evidence, so nothing carries over from the previous case although they
    // share one probe.
    probe.shown = c.evidence;
    EXPECT_EQ(chooseFramework(probe.evidence()), c.expected);
  }
}

TEST(FrameworkChoice, NamesAsStatusPrintsThem) {
  // These spellings are part of the status output, where they appear as the value of "framework",
  // so changing them changes what its readers get. STREQ compares the characters, not the
  // pointers.
  EXPECT_STREQ(frameworkName(Framework::ibus), "ibus");
  EXPECT_STREQ(frameworkName(Framework::fcitx5), "fcitx5");
}

}  // namespace
}  // namespace ruvelo::setup
