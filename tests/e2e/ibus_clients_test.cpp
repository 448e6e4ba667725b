// Typing into real applications through the private IBus daemon or, inside fcitx5_session.sh
// (RUVELO_E2E_FCITX5), the private fcitx5: a virtual X server (Xvfb), one client program chosen by
// RUVELO_E2E_CLIENT, keys typed with xdotool as a keyboard would, and the fields' text read back
// from the client. Run inside ibus_session.sh or fcitx5_session.sh; skipped anywhere else.
//
// Through fcitx5 the clients reach it with its own modules (GTK_IM_MODULE=fcitx, QT_IM_MODULE=fcitx)
// and xterm with fcitx5's XIM front end (XMODIFIERS=@im=fcitx), which fcitx5 opens on the test's
// X server when told to (its controller's OpenX11Connection); an input-method switch is the
// controller's SetCurrentIM.
//
//   gtk       a GTK 3 window with two entries, GTK's IBus IM module
//   gtk4      a GTK 4 window with two entries, GTK 4's IBus IM module (X11)
//   gtk4-document  a GTK 4 text view (Return starts a line, Tab types a tab, clicks between lines)
//   qt        a Qt Widgets window with two line edits, Qt's IBus input context
//   xterm     xterm through ibus-x11 (XIM, synchronous as the daemon's X11 front end runs by
//             default); a shell reads the terminal line by line into a file
//   chromium  a page with two text fields in Chromium, read from the window title
//   firefox   the same page in Firefox ESR (GTK 3's IBus module)
//   writer    a LibreOffice Writer document (GTK 3 plug-in), read through UNO
//   gnome-shell  GTK 4 entries on GNOME Shell's Wayland display (run in gnome_shell_session.sh;
//             keys and clicks through Mutter's RemoteDesktop API)
//   gnome-shell-document  a GTK 4 text view there
//
// Every case ends with Return, so the last syllable is committed and the terminal hands its line
// on. The client runs for the whole suite; each case starts with empty fields.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <ibus.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "key_sequence_cases.h"
#include "key_translation.h"
#include "remote_desktop_input.h"
#include "run_program.h"

extern char** environ;

namespace ruvelo::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ruvelo::testing::runProgram;

// For a program or window to appear, and for the typed text to arrive.
constexpr auto kTimeout = 30s;
constexpr auto kTextTimeout = 10s;
const std::string kXdotool = "/usr/bin/xdotool";

// A program running for as long as the object lives; stopped by its id (SIGTERM, then SIGKILL).
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
        const fs::path& log) {
    std::vector<std::string> environment = extraEnvironment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The first definition of a name wins over the inherited one.
    std::vector<char*> env;
    std::vector<std::string> seen;
    for (const std::string& entry : environment) {
      const std::string name = entry.substr(0, entry.find('='));
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
      seen.push_back(name);
      env.push_back(const_cast<char*>(entry.c_str()));
    }
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  void signal(int number) const {
    if (pid_ > 0) kill(pid_, number);
  }
  bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(20ms);
    }
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Polls `done` every 50 ms until it holds or the timeout passes; returns `done()`.
bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kTimeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string utf8(const std::u32string& scalars) {
  std::string out;
  for (char32_t c : scalars) {
    gchar buffer[8];
    out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
  }
  return out;
}

// "1000 102C" (hex code points) as UTF-8.
std::string fromHex(const std::string& hex) {
  std::u32string scalars;
  std::stringstream in(hex);
  std::string word;
  while (in >> word) scalars += static_cast<char32_t>(std::stoul(word, nullptr, 16));
  return utf8(scalars);
}

// A key of the case tables ("[mod+]...CODE", CODE a macOS virtual key code): its modifiers' names
// and its evdev code, the key's position on a US keyboard.
struct TableKey {
  std::vector<std::string> modifiers;  // shift, ctrl, opt, cmd
  unsigned evdev = 0;
};

TableKey tableKey(const std::string& token) {
  std::stringstream parts(token);
  std::string part;
  TableKey key;
  while (std::getline(parts, part, '+')) key.modifiers.push_back(part);
  const auto code = static_cast<std::uint16_t>(std::stoi(key.modifiers.back()));
  key.modifiers.pop_back();
  const auto evdev = evdev::evdevKeyCode(code);
  if (!evdev) throw std::invalid_argument("no key for " + token);
  key.evdev = *evdev;
  return key;
}

// A table key as an xdotool key name.
std::string xdotoolKey(const std::string& token) {
  static IBusKeymap* keymap = ibus_keymap_get("us");
  const TableKey key = tableKey(token);
  std::string out;
  for (const std::string& mod : key.modifiers) {
    if (mod == "shift")
      out += "shift+";
    else if (mod == "ctrl")
      out += "ctrl+";
    else if (mod == "opt")
      out += "alt+";
    else if (mod == "cmd")
      out += "super+";
    else
      throw std::invalid_argument("no xdotool modifier for " + mod);
  }
  const guint keyval = ibus_keymap_lookup_keysym(keymap, static_cast<guint16>(key.evdev), 0);
  const gchar* name = ibus_keyval_name(keyval);
  if (name == nullptr) throw std::invalid_argument("no key name for " + token);
  return out + name;
}

// The evdev code of a table modifier.
unsigned evdevModifier(const std::string& mod) {
  if (mod == "shift") return 42;
  if (mod == "ctrl") return 29;
  if (mod == "opt") return 56;
  if (mod == "cmd") return 125;
  throw std::invalid_argument("no evdev modifier for " + mod);
}

// What a client holds its text in.
enum class Holder {
  twoFields,  // two one-line fields, field 1 in the top half of the window and field 2 below
  terminal,   // a terminal whose lines are read as they are handed on; never emptied
  document,   // one multi-line text, emptied before each case
};

// One kind of client: how to start it, find its window and read what it holds.
class ClientProgram {
 public:
  virtual ~ClientProgram() = default;
  // The program and the environment it adds.
  virtual std::vector<std::string> command(const fs::path& output) const = 0;
  virtual std::vector<std::string> environment() const = 0;
  // An xdotool search --name pattern for its window.
  virtual std::string windowPattern() const = 0;
  virtual Holder holder() const { return Holder::twoFields; }
  // A click inside the text moves the shown preedit to the click point before the input method
  // hears of it (fcitx5's GTK 4 module): the syllable is typed where it then shows.
  virtual bool preeditFollowsClicks() const { return false; }
  // Where a click into field 1 or 2 lands, in the window's pixels: the top or bottom half of the
  // client's 120 pixels; in a document, the end of its first line or of its last line.
  virtual std::pair<int, int> clickPoint(int field) const {
    if (holder() == Holder::document) return {390, field == 1 ? 4 : 116};
    return {200, field == 1 ? 30 : 90};
  }
  // The client empties its text and focuses field 1 on SIGUSR1 (for sessions without xdotool).
  virtual bool emptiesOnSignal() const { return false; }
  // The program is the one process started (stopping it stops the program), not a launcher or a
  // family of processes.
  virtual bool singleProcess() const { return true; }
  // A program started beside the client that writes what it holds to the output file, or none.
  virtual std::vector<std::string> readerCommand(const fs::path& output) const {
    (void)output;
    return {};
  }
  // Why a case cannot hold in this client whatever the engine does, or empty.
  virtual std::string limitation(const std::string& caseName) const {
    (void)caseName;
    return {};
  }
  // The text it holds now: the two fields, one line each, or the terminal's lines.
  virtual std::string read(const fs::path& output, const std::string& window) const {
    (void)window;
    return readFile(output);
  }
};

// Which framework serves the clients: fcitx5 inside fcitx5_session.sh, IBus otherwise.
bool throughFcitx5() { return std::getenv("RUVELO_E2E_FCITX5") != nullptr; }

const std::vector<std::string> kIbusToolkitEnvironment{"GTK_IM_MODULE=ibus", "QT_IM_MODULE=ibus",
                                                       "XMODIFIERS=@im=ibus", "QT_QPA_PLATFORM=xcb"};
const std::vector<std::string> kFcitx5ToolkitEnvironment{
    "GTK_IM_MODULE=fcitx", "QT_IM_MODULE=fcitx", "XMODIFIERS=@im=fcitx", "QT_QPA_PLATFORM=xcb"};
const std::vector<std::string>& toolkitEnvironment() {
  return throughFcitx5() ? kFcitx5ToolkitEnvironment : kIbusToolkitEnvironment;
}

// An input-method name of the cases (IBus's) as the framework knows it.
std::string inputMethodName(const std::string& name) {
  if (!throughFcitx5()) return name;
  return name == "xkb:us::eng" ? "keyboard-us" : name;
}

// Switches the framework's input method for the client in focus.
int switchInputMethod(const std::string& name) {
  if (!throughFcitx5()) return runProgram({"/usr/bin/ibus", "engine", name}).status;
  return runProgram({"/usr/bin/gdbus", "call", "--session", "-d", "org.fcitx.Fcitx5", "-o",
                     "/controller", "-m", "org.fcitx.Fcitx.Controller1.SetCurrentIM",
                     inputMethodName(name)})
      .status;
}

class GtkProgram final : public ClientProgram {
  std::vector<std::string> command(const fs::path& output) const override {
    return {RUVELO_GTK_FIELDS, output};
  }
  std::vector<std::string> environment() const override { return toolkitEnvironment(); }
  std::string windowPattern() const override { return "^ruvelo-gtk-fields$"; }
};

// GTK 4 draws with Cairo here: Xvfb has no GL.
std::vector<std::string> gtk4Environment() {
  return {throughFcitx5() ? "GTK_IM_MODULE=fcitx" : "GTK_IM_MODULE=ibus", "GDK_BACKEND=x11",
          "GSK_RENDERER=cairo"};
}

// GTK 4's entries and text views, in either mode of its IBus module.
class Gtk4Program : public ClientProgram {
 public:
  // A click moves a preedit before the module resets in IBus's default mode, where the engine types
  // the syllable into the text instead, and in fcitx5's module, which moves it there; in IBus's
  // synchronous mode the module commits the preedit in place on that reset.
  bool preeditFollowsClicks() const override { return throughFcitx5(); }
  std::vector<std::string> environment() const override { return gtk4Environment(); }
};

class Gtk4EntriesProgram final : public Gtk4Program {
  std::vector<std::string> command(const fs::path& output) const override {
    return {RUVELO_GTK4_FIELDS, "entries", output};
  }
  std::string windowPattern() const override { return "^ruvelo-gtk4-fields$"; }
};

class Gtk4DocumentProgram final : public Gtk4Program {
  std::vector<std::string> command(const fs::path& output) const override {
    return {RUVELO_GTK4_FIELDS, "document", output};
  }
  std::string windowPattern() const override { return "^ruvelo-gtk4-document$"; }
  Holder holder() const override { return Holder::document; }
};

class QtProgram final : public ClientProgram {
  std::vector<std::string> command(const fs::path& output) const override {
    return {RUVELO_QT_FIELDS, output};
  }
  std::vector<std::string> environment() const override { return toolkitEnvironment(); }
  std::string windowPattern() const override { return "^ruvelo-qt-fields$"; }
};

class XtermProgram final : public ClientProgram {
  std::vector<std::string> command(const fs::path& output) const override {
    // Line mode with UTF-8 erase; cat writes each line as the terminal hands it on.
    return {"/usr/bin/xterm",
            "-title",
            "ruvelo-xterm",
            "-geometry",
            "60x5+0+0",
            "-e",
            "/bin/sh",
            "-c",
            "stty iutf8; exec cat > \"$0\"",
            output};
  }
  std::vector<std::string> environment() const override { return toolkitEnvironment(); }
  std::string windowPattern() const override { return "^ruvelo-xterm$"; }
  Holder holder() const override { return Holder::terminal; }
  std::string limitation(const std::string& caseName) const override {
    if (caseName != "OtherProgramFocusedWhileBusy" || !throughFcitx5()) return {};
    // Seen here: the kept syllable is exact, but the first key after xterm resumes reaches it as a
    // plain letter, never through the input method.
    return "fcitx5's XIM front end passes the first key after a stopped client resumes through "
           "unprocessed";
  }
};

// The two fields of two_fields.html from a browser window's title: "fields:" and each field's code
// points in hex, separated by '|', then the browser's own suffix.
std::string readFieldsFromTitle(const std::string& window, const std::string& suffix) {
  const std::string title = trimmed(runProgram({kXdotool, "getwindowname", window}).out);
  const std::string prefix = "fields:";
  const auto end = title.rfind(suffix);
  if (!title.starts_with(prefix) || end == std::string::npos) return {};
  const std::string fields = title.substr(prefix.size(), end - prefix.size());
  const auto bar = fields.find('|');
  if (bar == std::string::npos) return {};
  return fromHex(fields.substr(0, bar)) + "\n" + fromHex(fields.substr(bar + 1)) + "\n";
}

// The virtual monitor of gnome_shell_session.sh.
constexpr int kGnomeScreenWidth = 1280;
constexpr int kGnomeScreenHeight = 800;

// GTK 4 entries or a text view on GNOME Shell's Wayland display: text-input through the
// compositor to GNOME Shell's own IBus client. The window fills the screen, entry 1 its top half.
class GnomeShellProgram final : public ClientProgram {
 public:
  explicit GnomeShellProgram(bool document) : document_(document) {}

 private:
  std::vector<std::string> command(const fs::path& output) const override {
    return {RUVELO_GTK4_FIELDS, document_ ? "document" : "entries", output, "--fullscreen"};
  }
  Holder holder() const override { return document_ ? Holder::document : Holder::twoFields; }
  std::vector<std::string> environment() const override {
    return {"GDK_BACKEND=wayland", "GSK_RENDERER=cairo", "GTK_IM_MODULE=wayland"};
  }
  std::string windowPattern() const override { return {}; }
  bool emptiesOnSignal() const override { return true; }
  std::pair<int, int> clickPoint(int field) const override {
    // In the text view: the end of its first line, or below the text (the end of the last line).
    if (document_) return {kGnomeScreenWidth - 10, field == 1 ? 8 : kGnomeScreenHeight - 10};
    return {kGnomeScreenWidth / 2, field == 1 ? kGnomeScreenHeight / 4 : 3 * kGnomeScreenHeight / 4};
  }

  bool document_;
};

// Firefox ESR through GTK 3's IBus module, with a fresh profile that shows no first-run pages.
class FirefoxProgram final : public ClientProgram {
 public:
  bool singleProcess() const override { return false; }
  explicit FirefoxProgram(fs::path profile) : profile_(std::move(profile)) {
    fs::create_directories(profile_);
    std::ofstream prefs(profile_ / "user.js");
    for (const char* pref :
         {"browser.shell.checkDefaultBrowser\", false", "browser.aboutwelcome.enabled\", false",
          "browser.startup.homepage_override.mstone\", \"ignore\"",
          "datareporting.policy.dataSubmissionEnabled\", false",
          "toolkit.telemetry.reportingpolicy.firstRun\", false",
          "browser.tabs.warnOnClose\", false", "app.update.disabledForTesting\", true"}) {
      prefs << "user_pref(\"" << pref << ");\n";
    }
  }
  std::vector<std::string> command(const fs::path& /*output*/) const override {
    return {"/usr/bin/firefox-esr", "--no-remote", "--profile", profile_.string(), "--kiosk",
            std::string("file://") + RUVELO_FIELDS_PAGE};
  }
  std::vector<std::string> environment() const override {
    return {"GTK_IM_MODULE=ibus", "MOZ_ENABLE_WAYLAND=0"};
  }
  std::string windowPattern() const override { return "^fields:.* Mozilla Firefox$"; }
  std::string read(const fs::path& /*output*/, const std::string& window) const override {
    return readFieldsFromTitle(window, " \u2014 Mozilla Firefox");
  }

 private:
  fs::path profile_;
};

// LibreOffice Writer through its GTK 3 plug-in and GTK 3's IBus module, with a fresh profile; the
// document is read through UNO by writer_bridge.py.
class WriterProgram final : public ClientProgram {
 public:
  bool singleProcess() const override { return false; }
  explicit WriterProgram(fs::path profile) : profile_(std::move(profile)) {
    fs::create_directories(profile_ / "user");
    std::ofstream settings(profile_ / "user" / "registrymodifications.xcu");
    settings << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n";
    for (const char* name : {"ShowTipOfTheDay", "FirstRun"}) {
      settings << "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\""
               << name << "\" oor:op=\"fuse\"><value>false</value></prop></item>\n";
    }
    settings << "</oor:items>\n";
  }
  std::vector<std::string> command(const fs::path& /*output*/) const override {
    return {"/usr/bin/soffice", "-env:UserInstallation=file://" + profile_.string(), "--norestore",
            "--nologo", "--writer", "--accept=pipe,name=" + pipeName() + ";urp;"};
  }
  std::vector<std::string> readerCommand(const fs::path& output) const override {
    return {"/usr/bin/python3", RUVELO_WRITER_BRIDGE, pipeName(), output};
  }
  std::vector<std::string> environment() const override {
    return {"GTK_IM_MODULE=ibus", "SAL_USE_VCLPLUGIN=gtk3"};
  }
  std::string windowPattern() const override { return "^Untitled 1 - LibreOffice Writer$"; }
  Holder holder() const override { return Holder::document; }
  // The end of line 1 of the page, and a point on the page below the text (Writer places the
  // cursor at the end of the last line), for the window Writer opens on a 1024 x 768 screen.
  std::pair<int, int> clickPoint(int field) const override {
    return {758, field == 1 ? 233 : 575};
  }

 private:
  std::string pipeName() const { return "ruvelo-e2e-" + std::to_string(getpid()); }
  fs::path profile_;
};

class ChromiumProgram final : public ClientProgram {
 public:
  bool singleProcess() const override { return false; }
  explicit ChromiumProgram(fs::path profile) : profile_(std::move(profile)) {}
  std::vector<std::string> command(const fs::path& /*output*/) const override {
    return {"/usr/bin/chromium",
            "--no-sandbox",
            "--user-data-dir=" + profile_.string(),
            "--no-first-run",
            "--disable-gpu",
            "--ozone-platform=x11",
            "--password-store=basic",
            "--window-position=0,0",
            "--kiosk",
            std::string("file://") + RUVELO_FIELDS_PAGE};
  }
  std::vector<std::string> environment() const override { return toolkitEnvironment(); }
  std::string windowPattern() const override { return "^fields:.* - Chromium$"; }
  std::string read(const fs::path& /*output*/, const std::string& window) const override {
    return readFieldsFromTitle(window, " - Chromium");
  }

 private:
  fs::path profile_;
};

// The X server, the X11 front end of the daemon, and one running client, for the whole suite.
struct Desktop {
  fs::path root;
  std::unique_ptr<Child> xserver;
  std::unique_ptr<Child> xim;
  std::unique_ptr<ClientProgram> program;
  std::unique_ptr<Child> client;
  std::unique_ptr<Child> reader;
  // Keys and pointer in a GNOME Shell session; xdotool on the X server otherwise.
  std::unique_ptr<RemoteDesktopInput> remote;
  std::string window;
  // Another program's window (an xterm through XIM, with an input context of its own), started
  // the first time a case moves the focus there.
  std::unique_ptr<Child> otherProgram;
  std::string otherWindow;
  fs::path output;
  std::string error;  // why the desktop could not be set up

  // Text the terminal held before the current case.
  std::size_t consumed = 0;

  std::string read() const { return program->read(output, window); }
  std::string readSinceCase() const { return read().substr(consumed); }
};

Desktop* gDesktop = nullptr;
std::string gSkipReason = "needs RUVELO_E2E_CLIENT and the private IBus session of ibus_session.sh";

// Qt's IBus module finds the daemon through the address file named after the display
// (<machine id>-unix-<display number>), whatever IBUS_ADDRESS says. The daemon started without a
// display and wrote the file for display 0; when Xvfb got another number (another X server holds
// :0), the same file is given that number's name too, or the Qt client never reaches the daemon.
void publishAddressForDisplay(const std::string& displayNumber) {
  const fs::path bus = fs::path(std::getenv("HOME")) / ".config" / "ibus" / "bus";
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(bus, error)) {
    const std::string name = entry.path().filename().string();
    const std::string suffix = "-unix-0";
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
    const fs::path named = bus / (name.substr(0, name.size() - 1) + displayNumber);
    if (named != entry.path())
      fs::copy_file(entry.path(), named, fs::copy_options::overwrite_existing, error);
  }
}

// The GNOME Shell session of gnome_shell_session.sh: GNOME Shell has chosen Ruvelo already.
std::string startGnomeDesktop(Desktop& d, bool document) {
  const fs::path log = d.root / "programs.log";
  setenv("LANG", "C.UTF-8", 1);
  d.program = std::make_unique<GnomeShellProgram>(document);
  d.output = d.root / "fields.txt";
  d.client = std::make_unique<Child>(d.program->command(d.output), d.program->environment(), log);
  if (!pollUntil([&] { return fs::exists(d.output); })) return "the GTK 4 client did not start";
  // The window maps and takes the focus after its first write.
  std::this_thread::sleep_for(2s);
  d.remote = std::make_unique<RemoteDesktopInput>();
  if (std::string error = d.remote->start(); !error.empty()) return error;
  // GNOME Shell starts in its overview, where keys go to its search: Escape leaves it for the
  // client's window (and does nothing in the entry).
  constexpr unsigned kEscape = 1;
  d.remote->key(kEscape, true);
  d.remote->key(kEscape, false);
  std::this_thread::sleep_for(1s);
  if (std::getenv("RUVELO_E2E_ENGINE_AFTER_CLIENT") != nullptr) {
    // As a user adding Ruvelo while typing in the client: GNOME Shell chooses it for its input
    // context, which holds the focus, and the new engine's first focus names no client.
    for (const char* key : {"sources", "mru-sources"}) {
      runProgram({"/usr/bin/gsettings", "set", "org.gnome.desktop.input-sources", key,
                  "[('ibus', 'ruvelo')]"});
    }
    if (!pollUntil([] {
          return trimmed(runProgram({"/usr/bin/ibus", "engine"}).out) == "ruvelo";
        })) {
      return "GNOME Shell did not choose Ruvelo";
    }
    std::this_thread::sleep_for(1s);
  }
  return {};
}

std::string startDesktop(Desktop& d, const std::string& kind) {
  d.root = fs::path(std::getenv("HOME")) / "clients";
  fs::create_directories(d.root);
  const fs::path log = d.root / "programs.log";
  if (kind.starts_with("gnome-shell")) return startGnomeDesktop(d, kind == "gnome-shell-document");

  // The clients find the daemon by its address: IBus looks for it under the display's name, and
  // the daemon was started without a display. fcitx5's modules find it on the session bus.
  if (!throughFcitx5()) {
    const std::string address = trimmed(runProgram({"/usr/bin/ibus", "address"}).out);
    if (address.empty() || address == "(null)") return "no IBus address";
    setenv("IBUS_ADDRESS", address.c_str(), 1);
  }

  // Xvfb picks a free display and writes its number to the pipe. Another X server starting at
  // the same moment can take the display from under it: then start another one.
  bool reachable = false;
  for (int attempt = 0; attempt < 3 && !reachable; ++attempt) {
    int displayPipe[2];
    if (pipe(displayPipe) != 0) return "pipe failed";
    const std::string fd = std::to_string(displayPipe[1]);
    d.xserver = std::make_unique<Child>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", fd, "-nolisten", "tcp", "-screen",
                                 "0", "1024x768x24"},
        std::vector<std::string>{}, log);
    close(displayPipe[1]);
    std::string display;
    char c;
    while (read(displayPipe[0], &c, 1) == 1 && c != '\n') display += c;
    close(displayPipe[0]);
    if (display.empty()) continue;
    setenv("DISPLAY", (":" + display).c_str(), 1);
    reachable = runProgram({"/usr/bin/xprop", "-root", "_XKB_RULES_NAMES"}).status == 0;
  }
  if (!reachable) return "Xvfb did not start: " + readFile(log);
  if (!throughFcitx5()) publishAddressForDisplay(std::getenv("DISPLAY") + 1);

  setenv("LANG", "C.UTF-8", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  // GTK needs the system's settings schemas.
  setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
  unsetenv("QT_QPA_PLATFORM");

  // With RUVELO_E2E_ENGINE_AFTER_CLIENT set the engine is chosen only once the client has focus,
  // as when a user switches to Ruvelo while typing in it: the new engine's first focus then comes
  // without the client's name.
  const bool engineAfterClient = std::getenv("RUVELO_E2E_ENGINE_AFTER_CLIENT") != nullptr;
  if (!throughFcitx5() && !engineAfterClient && switchInputMethod("ruvelo") != 0) {
    return "could not select the ruvelo engine";
  }
  // An XIM client looks for the input method server only when it starts. fcitx5 (started without
  // a display) opens the X server when asked; its XIM front end then registers there.
  if (throughFcitx5()) {
    if (runProgram({"/usr/bin/gdbus", "call", "--session", "-d", "org.fcitx.Fcitx5", "-o",
                    "/controller", "-m", "org.fcitx.Fcitx.Controller1.OpenX11Connection",
                    std::getenv("DISPLAY")})
            .status != 0) {
      return "fcitx5 did not open the X display";
    }
  }
  const std::string ximServer = throughFcitx5() ? "@server=fcitx" : "@server=ibus";
  const bool ximReady = pollUntil([&] {
    if (throughFcitx5()) {
      return runProgram({"/usr/bin/xprop", "-root", "XIM_SERVERS"}).out.find(ximServer) !=
             std::string::npos;
    }
    if (d.xim == nullptr || !d.xim->running()) {
      d.xim = std::make_unique<Child>(std::vector<std::string>{"/usr/libexec/ibus-x11"},
                                      std::vector<std::string>{}, log);
    }
    return runProgram({"/usr/bin/xprop", "-root", "XIM_SERVERS"}).out.find(ximServer) !=
           std::string::npos;
  });
  if (!ximReady) return "no XIM server registered itself (" + ximServer + "): " + readFile(log);

  if (kind == "gtk")
    d.program = std::make_unique<GtkProgram>();
  else if (kind == "gtk4")
    d.program = std::make_unique<Gtk4EntriesProgram>();
  else if (kind == "gtk4-document")
    d.program = std::make_unique<Gtk4DocumentProgram>();
  else if (kind == "qt")
    d.program = std::make_unique<QtProgram>();
  else if (kind == "xterm")
    d.program = std::make_unique<XtermProgram>();
  else if (kind == "chromium")
    d.program = std::make_unique<ChromiumProgram>(d.root / "profile");
  else if (kind == "firefox")
    d.program = std::make_unique<FirefoxProgram>(d.root / "firefox-profile");
  else if (kind == "writer")
    d.program = std::make_unique<WriterProgram>(d.root / "office-profile");
  else
    return "unknown client " + kind;

  d.output = d.root / "fields.txt";
  d.client = std::make_unique<Child>(d.program->command(d.output), d.program->environment(), log);
  if (!d.client->started()) return "could not start the " + kind + " client";
  if (const auto reader = d.program->readerCommand(d.output); !reader.empty()) {
    d.reader = std::make_unique<Child>(reader, std::vector<std::string>{}, log);
  }
  const auto found = runProgram({"/usr/bin/timeout", "120", kXdotool, "search", "--sync",
                                 "--onlyvisible", "--name", d.program->windowPattern()});
  std::stringstream ids(found.out);
  ids >> d.window;
  if (d.window.empty()) return "the " + kind + " window did not appear";
  runProgram({kXdotool, "windowfocus", "--sync", d.window});
  if (engineAfterClient) {
    // The client's input context must exist and hold the focus first.
    std::this_thread::sleep_for(2s);
    if (switchInputMethod("ruvelo") != 0) return "could not select the ruvelo engine";
  }
  return {};
}

void typeKeys(const std::vector<std::string>& tokens) {
  if (tokens.empty()) return;
  if (RemoteDesktopInput* remote = gDesktop->remote.get()) {
    for (const std::string& token : tokens) {
      const TableKey key = tableKey(token);
      for (const std::string& mod : key.modifiers) remote->key(evdevModifier(mod), true);
      remote->key(key.evdev, true);
      remote->key(key.evdev, false);
      for (const std::string& mod : key.modifiers) remote->key(evdevModifier(mod), false);
      std::this_thread::sleep_for(30ms);
    }
    return;
  }
  std::vector<std::string> argv{kXdotool, "key", "--delay", "30"};
  for (const std::string& token : tokens) argv.push_back(xdotoolKey(token));
  runProgram(argv);
}

// Clicks into field 1 or 2 (in a document, its first or its last line).
void clickField(int field) {
  const auto [x, y] = gDesktop->program->clickPoint(field);
  if (RemoteDesktopInput* remote = gDesktop->remote.get()) {
    remote->click(x, y, kGnomeScreenWidth, kGnomeScreenHeight);
    return;
  }
  runProgram({kXdotool, "mousemove", "--window", gDesktop->window, std::to_string(x),
              std::to_string(y), "click", "1"});
}

// Alt+Tab in GNOME Shell: the focus goes to the application used before.
void switchApplication(RemoteDesktopInput& remote) {
  constexpr unsigned kAlt = 56;
  constexpr unsigned kTab = 15;
  remote.key(kAlt, true);
  remote.key(kTab, true);
  remote.key(kTab, false);
  remote.key(kAlt, false);
}

// Under GNOME Shell: another GTK 4 program (named apart, so GNOME Shell takes it for another
// application) takes the focus when it first maps, or with Alt+Tab, and Alt+Tab comes back.
void focusAnotherWaylandProgramAndBack(RemoteDesktopInput& remote) {
  Desktop& d = *gDesktop;
  if (d.otherProgram == nullptr) {
    const fs::path program = d.root / "ruvelo-other-program";
    std::error_code error;
    fs::create_symlink(RUVELO_GTK4_FIELDS, program, error);
    const fs::path output = d.root / "other-program.txt";
    d.otherProgram = std::make_unique<Child>(
        std::vector<std::string>{program.string(), "entries", output.string()},
        d.program->environment(), d.root / "programs.log");
    pollUntil([&] { return fs::exists(output); });
    std::this_thread::sleep_for(2s);
  } else {
    switchApplication(remote);
  }
  std::this_thread::sleep_for(500ms);
  switchApplication(remote);
  std::this_thread::sleep_for(1s);
}

// Gives the keyboard focus to another program's window and then back to the client's, as a window
// manager does for a click into another window. The other program has an input context of its own,
// so the framework moves its focus away from the client's. With `clientBusy` the client is stopped
// while the focus moves (X11 only).
void focusAnotherProgramAndBack(bool clientBusy) {
  Desktop& d = *gDesktop;
  if (RemoteDesktopInput* remote = d.remote.get()) {
    focusAnotherWaylandProgramAndBack(*remote);
    return;
  }
  if (d.otherProgram == nullptr) {
    d.otherProgram = std::make_unique<Child>(
        std::vector<std::string>{"/usr/bin/xterm", "-title", "ruvelo-other-program", "-geometry",
                                 "40x3+0+400", "-e", "/bin/sh", "-c", "exec cat > /dev/null"},
        toolkitEnvironment(), d.root / "programs.log");
    const auto found =
        runProgram({"/usr/bin/timeout", "60", kXdotool, "search", "--sync", "--onlyvisible",
                    "--name", "^ruvelo-other-program$"});
    std::stringstream ids(found.out);
    ids >> d.otherWindow;
  }
  // A busy client tells the input method of its focus out only after the other program has told of
  // its focus in.
  if (clientBusy) d.client->signal(SIGSTOP);
  runProgram({kXdotool, "windowfocus", "--sync", d.otherWindow});
  std::this_thread::sleep_for(500ms);
  if (clientBusy) {
    d.client->signal(SIGCONT);
    std::this_thread::sleep_for(500ms);
  }
  runProgram({kXdotool, "windowfocus", "--sync", d.window});
}

// Runs a case's steps: key tokens, "@1"/"@2" for a click into field 1 or 2, "^" for a moment in
// another program's window ("^^": with the client too busy to hear of it at once), and "!ENGINE" to switch the daemon's engine, as the desktop's
// input-source switch key does.
void runSteps(const std::string& steps) {
  std::stringstream in(steps);
  std::string token;
  std::vector<std::string> keys;
  while (in >> token) {
    if (token.starts_with("!")) {
      typeKeys(keys);
      keys.clear();
      std::this_thread::sleep_for(200ms);
      switchInputMethod(token.substr(1));
      // The daemon attaches the engine asynchronously (and may have to start its process).
      std::this_thread::sleep_for(700ms);
    } else if (token == "^" || token == "^^") {
      typeKeys(keys);
      keys.clear();
      std::this_thread::sleep_for(300ms);
      focusAnotherProgramAndBack(token == "^^");
      std::this_thread::sleep_for(300ms);
    } else if (token.starts_with("@")) {
      typeKeys(keys);
      keys.clear();
      // A hand takes a moment from the keyboard to the mouse. Without it the click can reach GTK
      // before the preedit update of the key just typed, and GTK commits the preedit it shows.
      std::this_thread::sleep_for(300ms);
      clickField(std::stoi(token.substr(1)));
      // And back to the keyboard. Under GNOME Shell a key typed at once can overtake the focus
      // change of the click (the keys go from Mutter to GNOME Shell's input method, the focus
      // through the client's text-input), and is dropped with the old field's composition.
      std::this_thread::sleep_for(300ms);
    } else {
      keys.push_back(token);
    }
  }
  typeKeys(keys);
}

// Waits until the engine serves the client: the digit key types a Myanmar digit, not "1". The
// client connects to the daemon on its own schedule after its window shows.
bool waitForEngine(Desktop& d) {
  const std::string myanmarOne = "\u1041";
  return pollUntil(
      [&] {
        const Holder holder = d.program->holder();
        runSteps(holder == Holder::terminal ? "18 36" : "18");
        std::string text;
        pollUntil([&] { return !trimmed(d.readSinceCase()).empty(); }, 5s);
        text = trimmed(d.readSinceCase());
        if (holder == Holder::terminal) {
          d.consumed = d.read().size();
        } else {
          runSteps("ctrl+0 51");
          pollUntil([&] { return trimmed(d.read()).empty(); }, 5s);
        }
        return text == myanmarOne;
      },
      60s);
}

class ClientEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* kind = std::getenv("RUVELO_E2E_CLIENT");
    const bool gnome = kind != nullptr && std::string(kind).starts_with("gnome-shell");
    const bool session = std::getenv("RUVELO_E2E_DAEMON_READY_NS") != nullptr || throughFcitx5();
    if ((!session && !gnome) || kind == nullptr) return;
    // Clients that scripts/install adds only when asked (--browsers, --office).
    for (const auto& [client, program, option] :
         {std::tuple{"chromium", "/usr/bin/chromium", "--browsers"},
          {"firefox", "/usr/bin/firefox-esr", "--browsers"},
          {"writer", "/usr/bin/soffice", "--office"}}) {
      if (std::string(kind) == client && !fs::exists(program)) {
        gSkipReason = std::string("needs ") + program + " (scripts/install " + option + ")";
        return;
      }
    }
    desktop_ = std::make_unique<Desktop>();
    // The steps that wait for the engine type through the desktop's keyboard.
    gDesktop = desktop_.get();
    desktop_->error = startDesktop(*desktop_, kind);
    if (desktop_->error.empty() && !waitForEngine(*desktop_)) {
      desktop_->error = "the client never typed through the engine";
    }
  }
  void TearDown() override {
    gDesktop = nullptr;
    desktop_.reset();
  }

 private:
  std::unique_ptr<Desktop> desktop_;
};

// A case: its steps, what the two fields then hold, what the terminal reads (none when the case
// needs two fields) and what a document then holds (when it differs from the terminal's text).
// A case for documents alone has empty fields and no terminal text.
struct ClientCase {
  std::string name;
  std::string steps;
  std::string field1;
  std::string field2;
  std::optional<std::string> terminal;
  std::optional<std::string> document = std::nullopt;
  // What a document holds when its client moves the preedit with a click.
  std::optional<std::string> documentAfterClicks = std::nullopt;

  bool documentOnly() const { return field1.empty() && field2.empty() && !terminal; }
  // What the client holds after the case, or none when the case is not for it.
  std::optional<std::string> expected(const ClientProgram& program) const {
    switch (program.holder()) {
      case Holder::twoFields:
        if (documentOnly()) return std::nullopt;
        return field1 + "\n" + field2 + "\n";
      case Holder::terminal:
        return terminal;
      case Holder::document:
        if (program.preeditFollowsClicks() && documentAfterClicks) return documentAfterClicks;
        return document ? document : terminal;
    }
    return std::nullopt;
  }
};

void PrintTo(const ClientCase& c, std::ostream* os) { *os << "steps " << c.steps; }

// The committed text of a key-sequence case: its inserts, and a space for each passed space key.
std::string typedText(const testing::SequenceCase& c) {
  std::string text;
  for (const std::string& line : c.expected) {
    if (line.starts_with("insert ")) text += fromHex(line.substr(7));
    if (line == "pass 49") text += " ";
  }
  return text;
}

std::vector<ClientCase> clientCases() {
  std::vector<ClientCase> cases;
  for (const testing::SequenceCase& word : testing::wordCases()) {
    const std::string text = typedText(word);
    cases.push_back(
        {std::string("Word") + word.name, std::string(word.keys) + " 36", text, "", text + "\n"});
  }
  const std::vector<ClientCase> more{
      // ကြောင်း, a click into field 2, then စာအုပ်: each syllable once, in its own field.
      {"MouseClickMidSyllable", "0 38 32 46 34 3 41 @2 35 46 17 40 16 3 36",
       "\u1000\u103C\u1031\u102C\u1004\u103A\u1038", "\u1005\u102C\u1021\u102F\u1015\u103A",
       std::nullopt},
      // မြန်မာ with မာ still marked, a click, then မင်း သက်.
      {"MouseClickMidWordThenSpace", "38 15 14 3 15 46 @2 15 34 3 41 49 31 32 3 36",
       "\u1019\u103C\u1014\u103A\u1019\u102C", "\u1019\u1004\u103A\u1038 \u101E\u1000\u103A",
       std::nullopt},
      {"TabMidSyllable", "38 15 14 3 15 46 48 35 46 36", "\u1019\u103C\u1014\u103A\u1019\u102C",
       "\u1005\u102C", "\u1019\u103C\u1014\u103A\u1019\u102C\t\u1005\u102C\n"},
      // မာ, Backspace removes the vowel sign inside the syllable, then ငင်း: မင်း.
      {"BackspaceInsideSyllable", "15 46 51 34 3 41 36", "\u1019\u1004\u103A\u1038", "",
       "\u1019\u1004\u103A\u1038\n"},
      {"ReturnEndsSyllableMidLine", "38 15 14 3 15 46 36 35 46 36",
       "\u1019\u103C\u1014\u103A\u1019\u102C\u1005\u102C", "",
       "\u1019\u103C\u1014\u103A\u1019\u102C\n\u1005\u102C\n"},
      {"SpaceEndsSyllable", "15 34 3 41 49 31 32 3 36",
       "\u1019\u1004\u103A\u1038 \u101E\u1000\u103A", "",
       "\u1019\u1004\u103A\u1038 \u101E\u1000\u103A\n"},
      // မြန်မာ with မာ marked, a switch to the US keyboard, 1, and back to Ruvelo for စာ: the marked
      // syllable is typed once, before the 1.
      {"EngineSwitchMidSyllable", "38 15 14 3 15 46 !xkb:us::eng 18 !ruvelo 35 46 36",
       "\u1019\u103C\u1014\u103A\u1019\u102C1\u1005\u102C", "",
       "\u1019\u103C\u1014\u103A\u1019\u102C1\u1005\u102C\n"},
      // မြန်မာ with မာ marked, a moment in another program's window and back, then စာ: the marked
      // syllable is typed once, where it was shown.
      {"OtherProgramFocusedMidSyllable", "38 15 14 3 15 46 ^ 35 46 36",
       "\u1019\u103C\u1014\u103A\u1019\u102C\u1005\u102C", "",
       "\u1019\u103C\u1014\u103A\u1019\u102C\u1005\u102C\n"},
      // The same with the client busy while the focus moves: the other program's focus in reaches
      // the framework first.
      {"OtherProgramFocusedWhileBusy", "38 15 14 3 15 46 ^^ 35 46 36",
       "\u1019\u103C\u1014\u103A\u1019\u102C\u1005\u102C", "",
       "\u1019\u103C\u1014\u103A\u1019\u102C\u1005\u102C\n"},
      // ကြောင် with င် marked, a click into field 2, စာအုပ with ပ marked, a click back into field
      // 1, then မင်း: each marked syllable stays in the field where it was shown, once.
      {"ClickAwayAndBack", "0 38 32 46 34 3 @2 35 46 17 40 16 @1 15 34 3 41 36",
       "\u1000\u103C\u1031\u102C\u1004\u103A\u1019\u1004\u103A\u1038",
       "\u1005\u102C\u1021\u102F\u1015", std::nullopt},
      // Control-A with မာ marked commits it and selects everything; စာ replaces the selection.
      {"SelectAllThenTyping", "38 15 14 3 15 46 ctrl+0 35 46 36", "\u1005\u102C", "", std::nullopt,
       "\u1005\u102C\n"},
      // The same with the syllable ended by a space first: nothing is composing at Control-A.
      {"SelectAllAfterSpaceThenTyping", "38 15 14 3 15 46 49 ctrl+0 35 46 36", "\u1005\u102C", "",
       std::nullopt, "\u1005\u102C\n"},
      // In a document: မြန်မာ, a new line, ကြောင် with င် marked, a click at the end of line 1, စာ,
      // a click at the end of line 2, း: the marked syllable stays on line 2, or, where the client
      // moves the preedit with the click, each marked syllable is typed once where it went.
      {"ClickIntoAnotherLineAndBack", "38 15 14 3 15 46 36 0 38 32 46 34 3 @1 35 46 @2 41 36", "",
       "", std::nullopt,
       "\u1019\u103C\u1014\u103A\u1019\u102C\u1005\u102C\n"
       "\u1000\u103C\u1031\u102C\u1004\u103A\u1038\n",
       "\u1019\u103C\u1014\u103A\u1019\u102C\u1004\u103A\n"
       "\u1000\u103C\u1031\u102C\u1005\u102C\u1038\n"},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

class TypingInClient : public ::testing::TestWithParam<ClientCase> {
 protected:
  void SetUp() override {
    if (gDesktop == nullptr) {
      GTEST_SKIP() << gSkipReason;
    }
    ASSERT_EQ(gDesktop->error, "");
    ASSERT_TRUE(gDesktop->client->running()) << "the client program ended";
    switch (gDesktop->program->holder()) {
      case Holder::twoFields:
        // Empty both fields, and start in field 1.
        if (gDesktop->program->emptiesOnSignal()) {
          gDesktop->client->signal(SIGUSR1);
        } else {
          for (const char* field : {"@2", "@1"}) runSteps(std::string(field) + " ctrl+0 51");
        }
        ASSERT_TRUE(pollUntil([] { return gDesktop->read() == "\n\n"; })) << "fields not emptied";
        break;
      case Holder::terminal:
        gDesktop->consumed = gDesktop->read().size();
        break;
      case Holder::document:
        runSteps("ctrl+0 51");
        ASSERT_TRUE(pollUntil([] { return gDesktop->read().empty(); })) << "text not emptied";
        break;
    }
  }
};

TEST_P(TypingInClient, HoldsExactlyTheTypedText) {
  const ClientCase& c = GetParam();
  const std::string limitation = gDesktop->program->limitation(c.name);
  if (!limitation.empty()) GTEST_SKIP() << limitation;
  const std::optional<std::string> expectation = c.expected(*gDesktop->program);
  const bool stopsTheClient = c.steps.find("^^") != std::string::npos;
  if (!expectation || (stopsTheClient && (!gDesktop->program->singleProcess() || gDesktop->remote))) {
    GTEST_SKIP() << "not a case for this kind of client";
  }
  const std::string& expected = *expectation;
  runSteps(c.steps);
  pollUntil([&] { return gDesktop->readSinceCase() == expected; }, kTextTimeout);
  EXPECT_EQ(gDesktop->readSinceCase(), expected);
}

INSTANTIATE_TEST_SUITE_P(Matrix, TypingInClient, ::testing::ValuesIn(clientCases()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace ruvelo::e2e

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ruvelo::e2e::ClientEnvironment);
  return RUN_ALL_TESTS();
}
