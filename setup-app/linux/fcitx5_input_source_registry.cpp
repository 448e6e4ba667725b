/*
 * Installs one fcitx5 input method for the user and keeps a running fcitx5 in step with what is on
 * disk. Registering writes two description files, then runs forgetRemoved and offerNow in that
 * order; unregistering deletes the files before it calls forgetRemoved. Enabling, disabling and
 * the enabled check ask controller_ while fcitx5 runs and work on the profile file otherwise. The
 * private steps report a problem as text, with an empty string for success, which the public
 * methods turn into a status.
 */
#include "fcitx5_input_source_registry.h"

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <system_error>

#include "fcitx5_profile.h"
#include "replace_file.h"
#include "translated_reason.h"

#ifndef RUVELO_FCITX5_SYSTEM_DATA
// Both folders can be set by the build. The addon default names the x86_64 library folder, so a
// build for another layout has to define its own.
#define RUVELO_FCITX5_SYSTEM_DATA "/usr/share/fcitx5"
#endif
#ifndef RUVELO_FCITX5_ADDON_DIR
#define RUVELO_FCITX5_ADDON_DIR "/usr/lib/x86_64-linux-gnu/fcitx5"
#endif

namespace ruvelo::setup {
namespace {

namespace fs = std::filesystem;

// One file name serves the addon and the inputmethod folder alike, in the bundle, the user's data
// and the system's data.
constexpr const char* kDescription = "ruvelo.conf";
constexpr const char* kLibrary = "ruvelo.so";

// The error_code overload does not throw, so a missing file or an unreadable folder reads as
// false.
bool isFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// A whole small file; nullopt when missing or unreadable.
std::optional<std::string> readFile(const fs::path& file) {
  gchar* data = nullptr;
  gsize length = 0;
  // On failure GLib leaves data null, so there is nothing to free on this path.
  if (!g_file_get_contents(file.c_str(), &data, &length, nullptr)) return std::nullopt;
  std::string text(data, length);
  g_free(data);
  return text;
}

// The bundle's addon description with its Library naming the bundle's library by its absolute
// path (fcitx5 adds ".so" itself); nullopt when the description cannot be read.
std::optional<std::string> addonDescriptionFor(const fs::path& bundle) {
  const fs::path addon = bundle / "Contents" / "Fcitx5";
  std::optional<std::string> text = readFile(addon / "addon" / kDescription);
  if (!text) return std::nullopt;
  GKeyFile* file = g_key_file_new();
  std::optional<std::string> result;
  if (g_key_file_load_from_data(file, text->data(), text->size(), G_KEY_FILE_KEEP_COMMENTS,
                                nullptr) &&
      g_key_file_has_group(file, "Addon")) {
    // For a bundle at /opt/R this gives /opt/R/Contents/Fcitx5/ruvelo, without the suffix. The
    // path is only as absolute as bundle, so callers have to pass an absolute one.
    const std::string library = (addon / "ruvelo").string();
    g_key_file_set_value(file, "Addon", "Library", library.c_str());
    gsize length = 0;
    gchar* data = g_key_file_to_data(file, &length, nullptr);
    result = std::string(data, length);
    g_free(data);
  }
  g_key_file_free(file);
  return result;
}

// Compares the input method name only; the layout an item carries does not matter.
bool listsItem(const Fcitx5Group& group, const std::string& name) {
  return std::any_of(group.items.begin(), group.items.end(),
                     [&](const auto& item) { return item.first == name; });
}

// One polling step of 100 ms. The loops below count these steps, so their limits are about 5 and
// 10 seconds plus the time the calls take.
void waitBriefly() { g_usleep(100 * 1000); }

}  // namespace

Fcitx5Locations Fcitx5Locations::forCurrentUser() {
  return {fs::path(g_get_user_data_dir()) / "fcitx5", RUVELO_FCITX5_SYSTEM_DATA,
          RUVELO_FCITX5_ADDON_DIR, fs::path(g_get_user_config_dir()) / "fcitx5" / "profile"};
}

Fcitx5InputSourceRegistry::Fcitx5InputSourceRegistry(Fcitx5Locations locations,
                                                     std::string systemLayout)
    : locations_(std::move(locations)), systemLayout_(std::move(systemLayout)) {}

fs::path Fcitx5InputSourceRegistry::userAddonFile() const {
  return locations_.userData / "addon" / kDescription;
}

fs::path Fcitx5InputSourceRegistry::userInputMethodFile() const {
  return locations_.userData / "inputmethod" / kDescription;
}

// All three files have to be there, since descriptions without the library would offer an input
// method that cannot be loaded.
bool Fcitx5InputSourceRegistry::systemProvides() const {
  return isFile(locations_.systemData / "addon" / kDescription) &&
         isFile(locations_.systemData / "inputmethod" / kDescription) &&
         isFile(locations_.systemAddons / kLibrary);
}

bool Fcitx5InputSourceRegistry::lists(const std::string& name) const {
  const std::vector<std::string> methods = controller_.inputMethods();
  return std::find(methods.begin(), methods.end(), name) != methods.end();
}

// Decided from the files alone, so the answer does not depend on whether fcitx5 runs.
std::vector<InputSource> Fcitx5InputSourceRegistry::sources(const std::string&) const {
  if (isFile(userInputMethodFile()) || systemProvides()) return {{kFcitx5InputMethod}};
  return {};
}

std::optional<bool> Fcitx5InputSourceRegistry::isEnabled(const InputSource& source) const {
  if (controller_.running()) {
    for (const std::string& name : controller_.groups()) {
      std::optional<Fcitx5Group> group = controller_.group(name);
      if (group && listsItem(*group, source.id)) return true;
    }
    // A group whose reply failed was skipped above, so false also covers groups that could not be
    // read.
    return false;
  }
  std::optional<std::string> profile = readFile(locations_.profile);
  if (!profile) return false;
  // A malformed profile gives nullopt here, while a missing one was already answered with false.
  return profileLists(*profile, source.id);
}

bool Fcitx5InputSourceRegistry::providesSystemWide(const std::string&) const {
  return systemProvides();
}

RegistrationResult Fcitx5InputSourceRegistry::registerBundle(const fs::path& bundle) {
  const fs::path addon = bundle / "Contents" / "Fcitx5";
  std::optional<std::string> inputMethod = readFile(addon / "inputmethod" / kDescription);
  std::optional<std::string> description = addonDescriptionFor(bundle);
  // Everything is read and checked before the first write, so an incomplete bundle leaves the
  // descriptions already installed as they were.
  if (!isFile(addon / kLibrary) || !inputMethod || !description) {
    return {kBundleWithoutAddon,
            filled(translated("%s carries no fcitx5 input method (%s and its descriptions)"),
                   {bundle.string(), (addon / kLibrary).string()})};
  }
  for (const auto& [file, text] :
       {std::pair{userAddonFile(), *description}, std::pair{userInputMethodFile(), *inputMethod}}) {
    if (std::string problem = replaceFile(file, text); !problem.empty()) {
      return {kDescriptionNotWritten, problem};
    }
  }
  // Has to come before offerNow: a process still running a deleted library can list the name
  // already, and offerNow would then return at once and leave the old code loaded.
  if (std::string problem = forgetRemoved(); !problem.empty()) return {kNotRefreshed, problem};
  if (std::string problem = offerNow(); !problem.empty()) return {kNotRefreshed, problem};
  return {};
}

RegistrationResult Fcitx5InputSourceRegistry::offerSystemSources(const std::string&) {
  if (!systemProvides()) return {};
  if (std::string problem = forgetRemoved(); !problem.empty()) return {kNotRefreshed, problem};
  if (std::string problem = offerNow(); !problem.empty()) return {kNotRefreshed, problem};
  return {};
}

std::string Fcitx5InputSourceRegistry::offerNow() const {
  if (!controller_.running() || lists(kFcitx5InputMethod)) return {};
  if (!controller_.refresh()) return translated("fcitx5 did not read Ruvelo's description");
  // An accepted refresh is not taken as proof that the name is listed, so the list is polled.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (lists(kFcitx5InputMethod)) return {};
    waitBriefly();
  }
  return translated("fcitx5 does not list Ruvelo after reading its descriptions again");
}

bool Fcitx5InputSourceRegistry::mapsRemovedLibrary() const {
  const long pid = controller_.processID();
  if (pid <= 0) return false;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  // Linux appends " (deleted)" to the path of a mapped file that was unlinked, which also happens
  // when a new file is renamed over it. The leading slash makes the whole file name match, in
  // whichever folder it lay.
  const std::string removed = std::string("/") + kLibrary + " (deleted)";
  std::string line;
  while (std::getline(maps, line)) {
    if (line.ends_with(removed)) return true;
  }
  return false;
}

std::string Fcitx5InputSourceRegistry::forgetRemoved() const {
  if (!controller_.running()) return {};
  const bool described = isFile(userInputMethodFile()) || systemProvides();
  // Stale means the name is still listed though neither the user nor the system describes it any
  // more.
  const bool stale = !described && lists(kFcitx5InputMethod);
  if (!stale && !mapsRemovedLibrary()) return {};
  // Taken before the restart, because only a different process id shows that the new process has
  // the name.
  const long before = controller_.processID();
  if (!controller_.restart()) return translated("fcitx5 did not accept the restart");
  // The new process takes over the name; until then the old one may still answer.
  for (int attempt = 0; attempt < 100; ++attempt) {
    waitBriefly();
    const long now = controller_.processID();
    // With 4100 before the restart, readings of 4100 and 0 are passed over and 4177 counts as the
    // new process.
    if (now == 0 || now == before) continue;
    // With a description on disk the new process is enough; without one, the name must also be
    // gone from its list.
    if (described || !lists(kFcitx5InputMethod)) return {};
  }
  return translated("fcitx5 did not come back after its restart");
}

void Fcitx5InputSourceRegistry::enable(const InputSource& source) {
  if (controller_.running()) {
    const std::string name = controller_.currentGroup();
    std::optional<Fcitx5Group> group = controller_.group(name);
    if (!group || listsItem(*group, source.id)) return;
    // The first item is the one "off" switches to, so an empty group gets a keyboard first: with
    // layout "us" it becomes keyboard-us, then the source.
    if (group->items.empty()) group->items.emplace_back("keyboard-" + systemLayout_, "");
    group->items.emplace_back(source.id, "");
    controller_.setGroup(name, *group);
    return;
  }
  // A profile that cannot be read as one stays as it is: Ruvelo is then not enabled, and the
  // window says how to add it in fcitx5's configuration.
  const std::string current = readFile(locations_.profile).value_or("");
  // A missing profile enters as empty text, from which a complete profile with one group is built.
  std::optional<std::string> edited = profileWithItem(current, source.id, systemLayout_);
  if (edited && *edited != current) replaceFile(locations_.profile, *edited);
}

void Fcitx5InputSourceRegistry::select(const InputSource& source) {
  // Takes effect in the focused text field; without one fcitx5 keeps its choice.
  if (controller_.running()) controller_.setCurrentInputMethod(source.id);
}

void Fcitx5InputSourceRegistry::disable(const InputSource& source) {
  if (controller_.running()) {
    for (const std::string& name : controller_.groups()) {
      std::optional<Fcitx5Group> group = controller_.group(name);
      if (!group || !listsItem(*group, source.id)) continue;
      // Drops every entry of that name, duplicates included, and leaves the order of the others
      // alone.
      std::erase_if(group->items, [&](const auto& item) { return item.first == source.id; });
      controller_.setGroup(name, *group);
    }
    return;
  }
  std::optional<std::string> current = readFile(locations_.profile);
  if (!current) return;
  std::optional<std::string> edited = profileWithoutItem(*current, source.id);
  if (edited && *edited != *current) replaceFile(locations_.profile, *edited);
}

RegistrationResult Fcitx5InputSourceRegistry::unregisterBundle(const std::string&) {
  for (const fs::path& file : {userAddonFile(), userInputMethodFile()}) {
    std::error_code error;
    // Removing a file that does not exist is no error, so unregistering twice succeeds. A real
    // error ends the loop, and fcitx5 is not restarted.
    fs::remove(file, error);
    if (error) {
      return {kDescriptionNotRemoved,
              filled(translated("cannot remove %s: %s"), {file.string(), translatedReason(error)})};
    }
  }
  // Only after the files are gone can forgetRemoved see that the listed name has no description
  // left.
  if (std::string problem = forgetRemoved(); !problem.empty()) return {kNotRefreshed, problem};
  return {};
}

ServingState Fcitx5InputSourceRegistry::servingState(
    const std::vector<InputSource>& sources) const {
  if (!controller_.running()) return ServingState::notRunning;
  const bool offered = std::any_of(sources.begin(), sources.end(),
                                   [&](const InputSource& source) { return lists(source.id); });
  // Being listed is not enough, because a description can be known while its addon is disabled.
  // The addon is looked up under the input method's own name.
  return offered && controller_.addonEnabled(kFcitx5InputMethod) ? ServingState::serving
                                                                 : ServingState::notOffering;
}

}  // namespace ruvelo::setup
