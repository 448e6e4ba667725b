/*
 * Connects the setup app to the Linux desktop: it opens addresses and settings programs, and keeps
 * the app's own desktop entry in the user's applications folder. registerSetupApp writes that
 * entry and unregisterSetupApp, which forgetSetupApp calls, removes it only if its command still
 * has the form a setup app in a bundle has. The other functions work out folders from GLib's XDG
 * paths and tell whether the system, rather than the user, owns an installation.
 */
#include "linux_desktop.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include "component_file.h"
#include "replace_file.h"
#include "translated_reason.h"

namespace ruvelo::setup {
namespace {

namespace fs = std::filesystem;

// Returns the full path of the first match in folder order, or an empty string. A given searchPath
// replaces PATH entirely, and the fixed list serves only when PATH is unset.
std::string findProgram(const std::string& name, const std::string& searchPath) {
  std::string path = searchPath;
  if (path.empty()) {
    const char* env = std::getenv("PATH");
    path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  }
  std::stringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    fs::path candidate = fs::path(folder) / name;
    std::error_code error;
    // Folders usually carry the execute permission too, so the regular-file test keeps a folder of
    // the same name from matching.
    if (fs::is_regular_file(candidate, error) &&
        g_file_test(candidate.c_str(), G_FILE_TEST_IS_EXECUTABLE)) {
      return candidate.string();
    }
  }
  return {};
}

}  // namespace

bool LinuxDesktop::openUrl(const std::string& url) {
  // A valid URI needs a scheme, so a bare path such as "/tmp/x" is refused here.
  if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr)) return false;
  GError* error = nullptr;
  gboolean opened = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return opened;
}

std::vector<std::string> LinuxDesktop::inputSettingsCommand() const {
  if (fcitx5_) {
    if (std::string tool = findProgram("fcitx5-configtool", searchPath_); !tool.empty()) {
      return {tool};
    }
    // No fallback to the tools below: they belong to GNOME and IBus, not to fcitx5.
    return {};
  }
  if (std::string gnome = findProgram("gnome-control-center", searchPath_); !gnome.empty()) {
    return {gnome, "keyboard"};
  }
  if (std::string ibus = findProgram("ibus-setup", searchPath_); !ibus.empty()) return {ibus};
  return {};
}

void LinuxDesktop::openInputSettings() {
  std::vector<std::string> command = inputSettingsCommand();
  if (command.empty()) return;
  std::vector<gchar*> argv;
  // argv points into command's strings, so command must outlive the spawn call. The first argument
  // is already a full path, which matters because G_SPAWN_DEFAULT does not search PATH.
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  GError* error = nullptr;
  g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error);
  if (error != nullptr) g_error_free(error);
}

fs::path userApplicationsFolder() { return fs::path(g_get_user_data_dir()) / "applications"; }

void LinuxDesktop::forgetSetupApp() {
  unregisterSetupApp(applicationsFolder_.empty() ? userApplicationsFolder() : applicationsFolder_);
}

bool unregisterSetupApp(const fs::path& applicationsFolder) {
  const fs::path file = applicationsFolder / "com.ruvelo.mac.desktop";
  GKeyFile* entry = g_key_file_new();
  bool written = false;
  if (g_key_file_load_from_file(entry, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    gchar* exec = g_key_file_get_string(entry, G_KEY_FILE_DESKTOP_GROUP,
                                        G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
    gchar** argv = nullptr;
    // Parsed by shell quoting rules, so a quoted program path with spaces stays one argument. A
    // missing or malformed command leaves written false and the entry in place.
    if (exec != nullptr && g_shell_parse_argv(exec, nullptr, &argv, nullptr) &&
        argv[0] != nullptr) {
      // "/home/u/Ruvelo.app/Contents/MacOS/Ruvelo" matches and the entry goes;
      // "/usr/bin/ruvelo-setup" does not, and it stays.
      written = std::string_view(argv[0]).ends_with(".app/Contents/MacOS/Ruvelo");
    }
    g_strfreev(argv);
    g_free(exec);
  }
  g_key_file_free(entry);
  std::error_code error;
  // Also false when the removal itself fails, so true means the file is really gone.
  return written && fs::remove(file, error);
}

bool systemProvidesSetupApp() {
  for (const gchar* const* folder = g_get_system_data_dirs(); *folder != nullptr; ++folder) {
    std::error_code error;
    if (fs::is_regular_file(fs::path(*folder) / "applications" / "com.ruvelo.mac.desktop", error)) {
      return true;
    }
  }
  return false;
}

fs::path userInstallFolder() { return fs::path(g_get_user_data_dir()) / "ruvelo"; }

std::vector<fs::path> userTraceFolders() {
  const fs::path cache = g_get_user_cache_dir();
  return {cache / "RuveloInput", cache / "Ruvelo", cache / "ruvelo-setup",
          fs::path(g_get_user_state_dir()) / "ruvelo"};
}

bool isManagedBySystem(const fs::path& bundle) {
  // Normalized as text first, so "/usr/../home/u/Ruvelo.app" counts as lying under /home, not
  // /usr.
  const std::string path = bundle.lexically_normal().string();
  if (path.starts_with("/usr/")) return true;
  // Deleting a bundle needs write permission on the folder that holds it, so the parent is tested.
  // A parent that does not exist also fails the test and gives true.
  return ::access(bundle.parent_path().c_str(), W_OK) != 0;
}

std::string registerSetupApp(const fs::path& program, const fs::path& applicationsFolder) {
  const fs::path file = applicationsFolder / "com.ruvelo.mac.desktop";
  std::optional<std::string> entry = desktopEntry(program);
  if (!entry) {
    return "the input method's menu cannot open Ruvelo from " + program.string() + " because " +
           desktopEntryProblem(program) + ". Move Ruvelo.app to a folder with a plainer name.";
  }
  {
    std::ifstream in(file, std::ios::binary);
    std::stringstream current;
    current << in.rdbuf();
    // A missing file leaves the stream failed, so the comparison is skipped and the entry is
    // written.
    if (in && current.str() == *entry) return {};
  }
  // Written to a temporary file of a unique name that is removed on failure, then renamed.
  return replaceFile(file, *entry);
}

}  // namespace ruvelo::setup
