// Figures of the voice panel and the input method's memory, through a private IBus daemon whose
// input method draws on a real X server (run by bench/panel-figures: Xvfb, no window manager).
//
// Alt+V → panel: the time from the moment this client sends Alt+V to the daemon until the X server
// reports (a) the panel window mapped (MapNotify on the root window) and (b) its first drawing
// (a DamageNotify on the window after it was mapped: the pixels are on the screen). Both are seen
// from outside the input method, through the daemon, as a user's application would send the key.
// The first Alt+V of a process and later ones (Escape in between) are reported separately.
//
// Return → text typed: from the moment this client sends Return at the end of a dictation of a
// bundled recording with the bundled model until the text's commit reaches it.
//
// Memory: resident (Rss) and proportional (Pss) size from /proc/PID/smaps_rollup of the input
// method (RuveloInput), of its voice companion (RuveloVoice) and of both together, idle before
// voice typing was first used, after that dictation, and once the recogniser has been let go and
// ten more seconds have passed (bench/panel-figures starts the companion with a short keep-alive
// through RUVELO_TEST_RECOGNISER_KEEP_ALIVE_MS unless asked for the default 5 minutes; without the
// variable this is the state 5 min 10 s after the last dictation).
//
// Prints one line per figure; exits non-zero when a step does not happen in time.

#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ibus_test_client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kPanelTitle = "Voice typing";
constexpr auto kTimeout = 30s;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Watches the X server on a thread of its own: every top-level window's creation, mapping and
// unmapping, and the first drawing into each after it was mapped, with the time each was seen.
class PanelWatcher {
 public:
  PanelWatcher() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_) != 0) {
      error_ = "cannot connect to the X display";
      return;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
    if (damage == nullptr || damage->present == 0) {
      error_ = "the X server has no DAMAGE extension";
      return;
    }
    free(xcb_damage_query_version_reply(
        connection_, xcb_damage_query_version(connection_, XCB_DAMAGE_MAJOR_VERSION, 0), nullptr));
    damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    thread_ = std::thread([this] { run(); });
  }

  ~PanelWatcher() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    xcb_disconnect(connection_);
  }

  const std::string& error() const { return error_; }

  struct Showing {
    Clock::time_point mapped;
    std::optional<Clock::time_point> drawn;
  };

  // The panel's showings so far (each map of the panel window, and its first drawing).
  std::vector<Showing> showings() {
    std::lock_guard lock(mutex_);
    return showings_;
  }
  bool panelMapped() {
    std::lock_guard lock(mutex_);
    return panelMapped_;
  }

 private:
  std::string title(xcb_window_t window) {
    // Own requests on the watcher thread's connection: replies come in order with the events.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                               nullptr);
    std::string text;
    if (reply != nullptr) {
      text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                  static_cast<std::size_t>(xcb_get_property_value_length(reply)));
      free(reply);
    }
    return text;
  }

  void watchDrawing(xcb_window_t window) {
    const xcb_damage_damage_t damage = xcb_generate_id(connection_);
    xcb_damage_create(connection_, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    damages_.push_back({window, damage});
    xcb_flush(connection_);
  }

  xcb_damage_damage_t damageOf(xcb_window_t window) const {
    for (const auto& [w, d] : damages_) {
      if (w == window) return d;
    }
    return XCB_NONE;
  }

  void run() {
    pollfd connection{xcb_get_file_descriptor(connection_), POLLIN, 0};
    while (!stopping_) {
      xcb_generic_event_t* event = xcb_poll_for_event(connection_);
      if (event == nullptr) {
        if (xcb_connection_has_error(connection_) != 0) return;
        poll(&connection, 1, 50);
        continue;
      }
      const Clock::time_point seen = Clock::now();
      const uint8_t type = event->response_type & 0x7f;
      if (type == XCB_CREATE_NOTIFY) {
        // Watched from its creation, so that a drawing right after the map is not missed.
        const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
        if (created->parent == root_) watchDrawing(created->window);
      } else if (type == XCB_MAP_NOTIFY) {
        const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (title(mapped->window) == kPanelTitle) {
          if (damageOf(mapped->window) == XCB_NONE) watchDrawing(mapped->window);
          // Drawing before this map does not count.
          xcb_damage_subtract(connection_, damageOf(mapped->window), XCB_NONE, XCB_NONE);
          xcb_flush(connection_);
          std::lock_guard lock(mutex_);
          panel_ = mapped->window;
          panelMapped_ = true;
          showings_.push_back(Showing{seen, std::nullopt});
        }
      } else if (type == XCB_UNMAP_NOTIFY) {
        const auto* unmapped = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
        std::lock_guard lock(mutex_);
        if (unmapped->window == panel_) panelMapped_ = false;
      } else if (type == damageEvent_) {
        const auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event);
        std::lock_guard lock(mutex_);
        if (damaged->drawable == panel_ && panelMapped_ && !showings_.empty() &&
            !showings_.back().drawn) {
          showings_.back().drawn = seen;
        }
      }
      free(event);
    }
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  uint8_t damageEvent_ = 0;
  std::string error_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::vector<std::pair<xcb_window_t, xcb_damage_damage_t>> damages_;  // watcher thread only

  std::mutex mutex_;
  xcb_window_t panel_ = XCB_NONE;
  bool panelMapped_ = false;
  std::vector<Showing> showings_;
};

// The processes named `command` of this private session: those whose HOME is this process's.
std::vector<int> sessionProcesses(const std::string& command) {
  const std::string home = std::string("HOME=") + std::getenv("HOME");
  std::vector<int> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string seen;
    std::getline(comm, seen);
    if (seen != command) continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    std::string variable;
    while (std::getline(environ, variable, '\0')) {
      if (variable == home) found.push_back(std::stoi(name));
    }
  }
  return found;
}

struct Memory {
  double rssMiB = 0;
  double pssMiB = 0;
  double pssAnonMiB = 0;  // the process's own memory (heap, stacks)
  double pssFileMiB = 0;  // mapped files: mostly the code of the libraries
};

Memory memoryOf(int pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  Memory memory;
  std::string line;
  while (std::getline(rollup, line)) {
    std::istringstream fields(line);
    std::string name;
    double kib = 0;
    fields >> name >> kib;
    if (name == "Rss:") memory.rssMiB = kib / 1024;
    if (name == "Pss:") memory.pssMiB = kib / 1024;
    if (name == "Pss_Anon:") memory.pssAnonMiB = kib / 1024;
    if (name == "Pss_File:") memory.pssFileMiB = kib / 1024;
  }
  return memory;
}

Memory memoryOf(const std::vector<int>& pids) {
  Memory total;
  for (int pid : pids) {
    const Memory memory = memoryOf(pid);
    total.rssMiB += memory.rssMiB;
    total.pssMiB += memory.pssMiB;
    total.pssAnonMiB += memory.pssAnonMiB;
    total.pssFileMiB += memory.pssFileMiB;
  }
  return total;
}

void printMemory(const char* when) {
  const std::vector<int> engines = sessionProcesses("RuveloInput");
  const std::vector<int> companions = sessionProcesses("RuveloVoice");
  std::vector<int> all = engines;
  all.insert(all.end(), companions.begin(), companions.end());
  std::printf("memory %s:\n", when);
  const auto line = [](const char* what, std::size_t count, const Memory& memory) {
    std::printf("  %-22s %zu process(es): RSS %.1f MiB, PSS %.1f MiB (anonymous %.1f, files %.1f)\n",
                what, count, memory.rssMiB, memory.pssMiB, memory.pssAnonMiB, memory.pssFileMiB);
  };
  line("input method", engines.size(), memoryOf(engines));
  line("voice companion", companions.size(), memoryOf(companions));
  line("all of Ruvelo", all.size(), memoryOf(all));
}

// The mappings holding the most resident memory, summed by file (or [heap], [anon]...).
void printLargestMappings(int pid, std::size_t count) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::vector<std::pair<std::string, double>> sizes;
  std::string line;
  std::string mapping;
  while (std::getline(smaps, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first == "Rss:") {
      double kib = 0;
      fields >> kib;
      auto found = std::find_if(sizes.begin(), sizes.end(),
                                [&](const auto& size) { return size.first == mapping; });
      if (found == sizes.end()) {
        sizes.emplace_back(mapping, kib);
      } else {
        found->second += kib;
      }
    } else if (first.find('-') != std::string::npos && first.find(':') == std::string::npos) {
      // "start-end perms offset dev inode [name]"
      std::string skip;
      fields >> skip >> skip >> skip >> skip;
      std::getline(fields >> std::ws, mapping);
      if (mapping.empty()) mapping = "[anonymous]";
    }
  }
  std::sort(sizes.begin(), sizes.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  for (std::size_t i = 0; i < std::min(count, sizes.size()); ++i) {
    std::printf("    %7.1f MiB %s\n", sizes[i].second / 1024, sizes[i].first.c_str());
  }
}

int fail(const std::string& message) {
  std::fprintf(stderr, "panel_figures: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("RUVELO_E2E_DAEMON_READY_NS") == nullptr || std::getenv("DISPLAY") == nullptr) {
    std::fputs("run through bench/panel-figures\n", stderr);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int laterUses = argc > 1 ? std::atoi(argv[1]) : 5;
  // How long the engine is left alone after start-up before the first Alt+V.
  const auto settle = std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) : 2000);

  PanelWatcher watcher;
  if (!watcher.error().empty()) return fail(watcher.error());
  ruvelo::e2e::IbusTestClient client;
  if (!client.connected()) return fail("no IBus input context");
  if (const std::string error = client.focusAndSelect("ruvelo"); !error.empty()) {
    return fail("SetEngine: " + error);
  }
  const std::vector<int> engines = sessionProcesses("RuveloInput");
  if (engines.size() != 1) return fail("the input method process was not found");
  client.waitUntil([] { return false; }, settle);
  printMemory("idle, before voice typing");
  if (std::getenv("RUVELO_BENCH_MAPPINGS") != nullptr) {
    for (int pid : engines) printLargestMappings(pid, 25);
    for (int pid : sessionProcesses("RuveloVoice")) printLargestMappings(pid, 25);
  }

  // Alt+V, then Escape, (1 + laterUses) times.
  std::vector<double> mappedMs;
  std::vector<double> drawnMs;
  for (int use = 0; use <= laterUses; ++use) {
    const std::size_t before = watcher.showings().size();
    const Clock::time_point sent = Clock::now();
    if (!client.press("opt+9")) return fail("Alt+V was not taken by the input method");
    const bool shown = client.waitUntil(
        [&] {
          const auto showings = watcher.showings();
          return showings.size() > before && showings.back().drawn.has_value();
        },
        kTimeout);
    if (!shown) return fail("the panel was not mapped and drawn after Alt+V");
    const auto showing = watcher.showings().back();
    mappedMs.push_back(millisecondsBetween(sent, showing.mapped));
    drawnMs.push_back(millisecondsBetween(sent, *showing.drawn));
    if (use == 0) {
      std::printf("first Alt+V -> panel mapped: %.1f ms, drawn: %.1f ms\n", mappedMs.back(),
                  drawnMs.back());
    }
    client.press("53");
    if (!client.waitUntil([&] { return !watcher.panelMapped(); }, kTimeout)) {
      return fail("Escape did not hide the panel");
    }
    client.waitUntil([] { return false; }, 300ms);
  }
  if (laterUses > 0) {
    std::printf("later Alt+V -> panel mapped, drawn (ms):");
    for (std::size_t i = 1; i < drawnMs.size(); ++i) {
      std::printf(" %.1f/%.1f", mappedMs[i], drawnMs[i]);
    }
    std::vector<double> later(drawnMs.begin() + 1, drawnMs.end());
    std::sort(later.begin(), later.end());
    std::printf("; median drawn %.1f ms\n", later[later.size() / 2]);
  }

  // One dictation of the capture file, typed with Return.
  client.press("opt+9");
  const char* seconds = std::getenv("RUVELO_BENCH_DICTATION_MS");
  client.waitUntil([] { return false; },
                   std::chrono::milliseconds(seconds ? std::atoi(seconds) : 2000));
  const Clock::time_point returned = Clock::now();
  client.press("36");
  if (!client.waitUntil([&] { return !client.committed().empty(); }, 60s)) {
    return fail("the dictation typed nothing");
  }
  std::printf("Return -> text typed: %.1f ms\n", millisecondsBetween(returned, Clock::now()));
  client.waitUntil([] { return false; }, 500ms);
  printMemory("after a dictation");

  // Without the variable the input method keeps an unused recogniser for 5 minutes.
  const char* keepAlive = std::getenv("RUVELO_TEST_RECOGNISER_KEEP_ALIVE_MS");
  const auto released =
      (keepAlive ? std::chrono::milliseconds(std::atoi(keepAlive)) : std::chrono::minutes(5)) + 10s;
  client.waitUntil([] { return false; }, released);
  printMemory("10 s after the recogniser was let go");
  return 0;
}
