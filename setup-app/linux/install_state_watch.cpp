/*
 * Merges changes from three sources, folder monitors, GSettings lists and bus names, into one
 * delayed callback. Each source's handler ends in noticeChange, which restarts a single timer held
 * in pending_; when the timer runs out, fire calls the function given to onChange. The handlers
 * hold plain pointers to the watch or its NameWatch entries, so the destructor detaches them all
 * before the memory goes.
 */
#include "install_state_watch.h"

#include <gio/gio.h>

namespace ruvelo::setup {
namespace {

// Counted from the last change, not the first: changes at 0, 100 and 300 ms make one call at about
// 550 ms.
constexpr guint kQuietMs = 250;

// The lists whose changes turn Ruvelo on or off, when their schemas are installed.
constexpr std::pair<const char*, const char*> kSourceLists[] = {
    {"org.freedesktop.ibus.general", "preload-engines"},
    {"org.gnome.desktop.input-sources", "sources"},
};

// The kind of event is ignored: whoever receives the callback has to look at the state again.
void onFileChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer watch) {
  static_cast<InstallStateWatch*>(watch)->noticeChange();
}

void onSettingChanged(GSettings*, const gchar*, gpointer watch) {
  static_cast<InstallStateWatch*>(watch)->noticeChange();
}

// Returns null when the schema or key is not installed. Both are checked first because GSettings
// aborts the program when asked for a missing one. The caller owns the result.
GSettings* openList(const char* schemaId, const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return nullptr;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
  if (schema == nullptr) return nullptr;
  GSettings* settings =
      g_settings_schema_has_key(schema, key) ? g_settings_new_full(schema, nullptr, nullptr) : nullptr;
  g_settings_schema_unref(schema);
  return settings;
}

}  // namespace

// One name on the bus. GIO tells first whether the name is owned now, which is no change.
struct InstallStateWatch::NameWatch {
  InstallStateWatch* watch = nullptr;
  guint id = 0;
  // False until GIO's first report, which may be either "appeared" or "vanished". After that, a
  // daemon's restart counts as two changes, leaving and returning, which become one call if they
  // fall within the quiet period.
  bool told = false;

  static void onOwner(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<NameWatch*>(data);
    if (self->told) self->watch->noticeChange();
    self->told = true;
  }
  static void onAppeared(GDBusConnection* bus, const gchar* name, const gchar*, gpointer data) {
    onOwner(bus, name, data);
  }
};

void InstallStateWatch::watchNames(const std::vector<std::string>& names,
                                   const std::string& address) {
  if (names.empty()) return;
  bus_ = address.empty()
             ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)
             : g_dbus_connection_new_for_address_sync(
                   address.c_str(),
                   static_cast<GDBusConnectionFlags>(
                       G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                   nullptr, nullptr, nullptr);
  // Without a bus the names go unwatched, while the file and settings watches still work.
  if (bus_ == nullptr) return;
  for (const std::string& name : names) {
    // Allocated on its own because GIO keeps its address as callback data; it must not move when
    // names_ grows.
    auto entry = std::make_unique<NameWatch>();
    entry->watch = this;
    // Without G_BUS_NAME_WATCHER_FLAGS_AUTO_START: watching must not start the daemon.
    entry->id = g_bus_watch_name_on_connection(bus_, name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               &NameWatch::onAppeared, &NameWatch::onOwner,
                                               entry.get(), nullptr);
    names_.push_back(std::move(entry));
  }
}

InstallStateWatch::InstallStateWatch(const std::vector<std::filesystem::path>& folders,
                                     const std::vector<std::string>& busNames,
                                     const std::string& busAddress) {
  for (const std::filesystem::path& folder : folders) {
    GFile* file = g_file_new_for_path(folder.c_str());
    GFileMonitor* monitor =
        g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(file);
    // A folder that cannot be monitored is skipped, and the others are still watched.
    if (monitor == nullptr) continue;
    g_signal_connect(monitor, "changed", G_CALLBACK(onFileChanged), this);
    monitors_.push_back(monitor);
  }
  for (const auto& [schema, key] : kSourceLists) {
    GSettings* settings = openList(schema, key);
    if (settings == nullptr) continue;
    g_signal_connect(settings, "changed", G_CALLBACK(onSettingChanged), this);
    // GSettings tells of changes only to keys read since a handler was connected.
    g_variant_unref(g_settings_get_value(settings, key));
    settings_.push_back(settings);
  }
  watchNames(busNames, busAddress);
}

InstallStateWatch::~InstallStateWatch() {
  // A timer left running would call fire on a destroyed object.
  if (pending_ != 0) g_source_remove(pending_);
  // The names are unwatched before their entries are freed, since the entries are the callbacks'
  // data, and before the connection they use is released.
  for (const std::unique_ptr<NameWatch>& name : names_) g_bus_unwatch_name(name->id);
  names_.clear();
  if (bus_ != nullptr) g_object_unref(bus_);
  for (GFileMonitor* monitor : monitors_) {
    // Disconnected explicitly, because releasing our reference does not end the object if
    // something else still holds one.
    g_signal_handlers_disconnect_by_data(monitor, this);
    g_file_monitor_cancel(monitor);
    g_object_unref(monitor);
  }
  for (GSettings* settings : settings_) {
    g_signal_handlers_disconnect_by_data(settings, this);
    g_object_unref(settings);
  }
}

void InstallStateWatch::onChange(std::function<void()> changed) { changed_ = std::move(changed); }

void InstallStateWatch::noticeChange() {
  if (pending_ != 0) g_source_remove(pending_);
  pending_ = g_timeout_add(
      kQuietMs,
      [](gpointer watch) -> gboolean {
        static_cast<InstallStateWatch*>(watch)->fire();
        return G_SOURCE_REMOVE;
      },
      this);
}

void InstallStateWatch::fire() {
  // Cleared before the call, because the timer ends by itself after this. A kept id would make a
  // later noticeChange or the destructor remove a source that is gone, and clearing it afterwards
  // would lose a timer started during the call.
  pending_ = 0;
  if (changed_) changed_();
}

}  // namespace ruvelo::setup
