// The voice companion failing under a real IBus daemon, one row per fault: killed (SIGKILL) while
// idle, listening, writing or showing a message; stopped (SIGSTOP) with a finish on its way; and
// sending garbage, an oversized frame or a text that is not UTF-8. Each time typing goes on with no
// syllable lost or doubled, the user is told in the auxiliary text, the companion is gone, and the
// next Alt+V starts a new one that types what is said. The companion runs without a display (its
// auxiliary text shows the phases) through companion_under_test, which the test instructs; every
// row gets a fresh input method, and when the input method goes its companion goes with it.
// Run inside ibus_session.sh; skipped anywhere else.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ibus_test_client.h"

namespace ruvelo::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(60);
constexpr auto kPlayback = milliseconds(1500);
const std::string kStopped = "Voice typing stopped unexpectedly. Press Alt+V to try again.";

std::u32string sampleText() {
  std::ifstream in(RUVELO_TONE_SAMPLE_TEXT);
  std::string line;
  std::getline(in, line);
  std::u32string out;
  for (const gchar* p = line.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    out += g_utf8_get_char(p);
  }
  return out;
}

std::string readLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// A process that exists, ended or not (a zombie exists until its parent reaps it).
bool exists(pid_t pid) { return fs::exists("/proc/" + std::to_string(pid)); }

// A process that exists and has not ended (a zombie has ended).
bool running(pid_t pid) {
  const std::string stat = readLine("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// The input method of this private session: the RuveloInput whose HOME is this process's.
std::optional<pid_t> inputMethod() {
  const std::string home = std::string("HOME=") + std::getenv("HOME");
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (!std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    if (readLine(entry.path() / "comm") != "RuveloInput") continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    for (std::string variable; std::getline(environ, variable, '\0');) {
      if (variable == home && running(std::stoi(name))) return std::stoi(name);
    }
  }
  return std::nullopt;
}

// The running children of a process: its companions.
std::vector<pid_t> companionsOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(parent) + "/task")) {
    std::istringstream list(readLine(task.path() / "children"));
    for (pid_t child = 0; list >> child;) {
      if (running(child)) children.push_back(child);
    }
  }
  return children;
}

enum class Reach { idle, listening, writing, message };
enum class Fault { kill, stopThenFinish, misbehave };

struct FaultCase {
  const char* name;
  std::string instructions;  // for the companion that will fail
  Reach reach;
  Fault fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// A fresh input method for each test, whose companion runs on the given instructions.
class FreshInputMethod : public ::testing::Test {
 protected:
  void SetUp() override { start(""); }

  void start(const std::string& instructions) {
    if (std::getenv("RUVELO_E2E_DAEMON_READY_NS") == nullptr ||
        std::getenv("RUVELO_TEST_COMPANION_PROGRAM") == nullptr) {
      GTEST_SKIP() << "needs ibus_session.sh with the companion under test";
    }
    std::ofstream(fs::path(std::getenv("HOME")) / "companion-under-test") << instructions;
    client = std::make_unique<IbusTestClient>();
    ASSERT_TRUE(client->connected());
    ASSERT_EQ(client->focusAndSelect("ruvelo"), "");
    ASSERT_TRUE(waitForVoiceItem("Voice typing"));
    const std::optional<pid_t> found = inputMethod();
    ASSERT_TRUE(found) << "no input method process";
    engine = *found;
    ASSERT_TRUE(client->waitUntil([&] { return companionsOf(engine).size() == 1; }, kTimeout))
        << "the companion is started ahead of its first use";
  }

  void TearDown() override {
    if (engine == 0) return;
    // The next test starts with a fresh input method; its companion must not outlive it.
    const std::vector<pid_t> companions =
        running(engine) ? companionsOf(engine) : std::vector<pid_t>{};
    kill(engine, SIGTERM);
    // Reaped by the daemon, and its bus name gone: the daemon then starts a new one on demand.
    IBusBus* bus = ibus_bus_new();
    EXPECT_TRUE(client->waitUntil(
        [&] {
          return !exists(engine) &&
                 !ibus_bus_name_has_owner(bus, "com.ruvelo.inputmethod.Ruvelo_Connection");
        },
        kTimeout));
    g_object_unref(bus);
    EXPECT_TRUE(client->waitUntil(
        [&] { return std::none_of(companions.begin(), companions.end(), running); }, kTimeout))
        << "a companion outlived its input method";
    client.reset();
  }

  std::string voiceItem() const {
    for (const ShownProperty& property : client->properties()) {
      if (property.key == "voiceTyping") return property.label;
    }
    return {};
  }
  bool waitForVoiceItem(const std::string& label) {
    return client->waitUntil([&] { return voiceItem() == label; }, kTimeout);
  }
  bool waitForAuxiliary(const std::string& part) {
    return client->waitUntil(
        [&] { return client->auxiliaryText().find(part) != std::string::npos; }, kTimeout);
  }
  void pause(milliseconds duration) {
    client->waitUntil([] { return false; }, duration);
  }
  pid_t theCompanion() {
    const std::vector<pid_t> companions = companionsOf(engine);
    EXPECT_EQ(companions.size(), 1u) << "never two companions for one input method";
    return companions.empty() ? 0 : companions.front();
  }

  // Brings voice typing to the phase of the row.
  void reach(Reach phase) {
    if (phase == Reach::idle) return;
    ASSERT_TRUE(client->press("opt+9"));
    if (phase == Reach::message) {
      ASSERT_TRUE(waitForAuxiliary("Voice typing \u2014")) << client->auxiliaryText();
      return;
    }
    ASSERT_TRUE(waitForAuxiliary("Listening"));
    if (phase == Reach::listening) return;
    pause(kPlayback);
    ASSERT_TRUE(client->press("36"));
    ASSERT_TRUE(waitForAuxiliary("Writing"));
  }

  std::unique_ptr<IbusTestClient> client;
  pid_t engine = 0;
};

class CompanionFaults : public FreshInputMethod, public ::testing::WithParamInterface<FaultCase> {
 protected:
  void SetUp() override { start(GetParam().instructions); }
};

TEST_P(CompanionFaults, TypingGoesOnTheUserIsToldAndTheNextAltVWorks) {
  const FaultCase& c = GetParam();
  client->press("32");  // က, still composing
  reach(c.reach);
  const pid_t failing = theCompanion();

  switch (c.fault) {
    case Fault::kill:
      kill(failing, SIGKILL);
      break;
    case Fault::stopThenFinish: {
      kill(failing, SIGSTOP);
      // The input method answers every key at once; the finish goes unanswered.
      const auto before = Clock::now();
      EXPECT_TRUE(client->press("36"));
      EXPECT_TRUE(client->press("8"));
      EXPECT_LT(Clock::now() - before, std::chrono::seconds(5)) << "a key waited for the companion";
      EXPECT_EQ(client->preedit(), U"\u1001");
      break;
    }
    case Fault::misbehave:
      // Its answer to Alt+V is the fault.
      EXPECT_TRUE(client->press("opt+9"));
      break;
  }

  ASSERT_TRUE(client->waitUntil([&] { return client->auxiliaryText() == kStopped; }, kTimeout))
      << "shown: " << client->auxiliaryText();
  EXPECT_TRUE(client->waitUntil([&] { return !running(failing); }, kTimeout))
      << "the failed companion is gone, and with it the microphone";
  EXPECT_TRUE(companionsOf(engine).empty());
  EXPECT_TRUE(waitForVoiceItem("Voice typing"));

  // Typing went on: the syllable was committed once by Alt+V (or is still composing), and keys
  // type as before.
  client->press("46");
  const std::u32string typedBefore = client->committed() + client->preedit();
  EXPECT_EQ(typedBefore,
            c.fault == Fault::stopThenFinish ? U"\u1000\u1001\u102C" : U"\u1000\u102C");

  // The next Alt+V starts a new companion, and voice typing works again.
  ASSERT_TRUE(client->press("opt+9"));
  EXPECT_NE(client->auxiliaryText(), kStopped) << "the notice goes at the next Alt+V";
  ASSERT_TRUE(waitForAuxiliary("Listening"));
  const pid_t fresh = theCompanion();
  EXPECT_NE(fresh, failing);
  pause(kPlayback);
  ASSERT_TRUE(client->press("36"));
  const std::u32string expected = typedBefore + sampleText();
  EXPECT_TRUE(client->waitUntil([&] { return client->committed() == expected; }, kTimeout))
      << "committed " << hexScalars(client->committed());
}

// The process that receives every key maps no Qt, libtorch or PulseAudio library, even once
// voice typing has been used: they are the companion's.
TEST_F(FreshInputMethod, TheInputMethodLoadsNoQtLibtorchOrPulseAudio) {
  client->press("opt+9");
  ASSERT_TRUE(waitForAuxiliary("Listening"));
  pause(kPlayback);
  client->press("36");
  ASSERT_TRUE(client->waitUntil([&] { return !client->committed().empty(); }, kTimeout));
  std::ifstream maps("/proc/" + std::to_string(engine) + "/maps");
  std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  ASSERT_NE(mapped.find("libibus-1.0"), std::string::npos);
  for (const char* library : {"libQt", "libtorch", "libc10", "libpulse", "ruvelo-runtime"}) {
    EXPECT_EQ(mapped.find(library), std::string::npos) << library;
  }
  std::ifstream companionMaps("/proc/" + std::to_string(theCompanion()) + "/maps");
  mapped.assign(std::istreambuf_iterator<char>(companionMaps), std::istreambuf_iterator<char>());
  EXPECT_NE(mapped.find("libtorch"), std::string::npos) << "the companion recognised the speech";
}

// Never an orphan: an input method killed outright takes its companion with it (the companion
// asked the kernel for it), even while it listens.
TEST_F(FreshInputMethod, AKilledInputMethodTakesItsCompanionWithIt) {
  ASSERT_TRUE(client->press("opt+9"));
  ASSERT_TRUE(waitForAuxiliary("Listening"));
  const pid_t companion = theCompanion();
  kill(engine, SIGKILL);
  EXPECT_TRUE(client->waitUntil([&] { return !running(companion); }, kTimeout));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CompanionFaults,
    ::testing::Values(
        FaultCase{"KilledWhileIdle", "", Reach::idle, Fault::kill},
        FaultCase{"KilledWhileListening", "", Reach::listening, Fault::kill},
        FaultCase{"KilledWhileWriting", "env RUVELO_TEST_RECOGNISER_DELAY_MS=120000\n",
                  Reach::writing, Fault::kill},
        FaultCase{"KilledWhileShowingAMessage", "env RUVELO_TEST_RESOURCES=/nonexistent\n",
                  Reach::message, Fault::kill},
        FaultCase{"StoppedWithAFinishUnanswered", "", Reach::listening, Fault::stopThenFinish},
        FaultCase{"SendsGarbage", "misbehave garbage\n", Reach::idle, Fault::misbehave},
        FaultCase{"SendsAnOversizedFrame", "misbehave oversized\n", Reach::idle, Fault::misbehave},
        FaultCase{"SendsTextThatIsNotUtf8", "misbehave bad-utf8\n", Reach::idle, Fault::misbehave}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ruvelo::e2e
