/*
 * Adds and removes an input engine in the desktop's GSettings lists, and reports what they hold.
 * Each operation opens the settings afresh through open, reads the whole list into a vector, edits
 * that copy and writes it back only when it changed. A null result from open means the list does
 * not exist here, and the callers pass over it. The IBus list holds plain engine names, while
 * GNOME's lists hold pairs of type and id, hence the two sets of read and write helpers. Changes
 * end with a sync.
 */
#include "gsettings_input_sources.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>

namespace ruvelo::setup {
namespace {

constexpr const char* kIBusSchema = "org.freedesktop.ibus.general";
constexpr const char* kIBusKey = "preload-engines";
constexpr const char* kGnomeSchema = "org.gnome.desktop.input-sources";
constexpr const char* kGnomeKey = "sources";
// The sources most recently used, which GNOME's indicator and switcher start from.
constexpr const char* kGnomeRecentKey = "mru-sources";

struct Unref {
  void operator()(GSettings* settings) const { g_object_unref(settings); }
};
using SettingsPtr = std::unique_ptr<GSettings, Unref>;

// The settings of schemaId, or null when the schema or key is not installed (g_settings_new would
// abort the program in that case).
SettingsPtr open(const char* schemaId, const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // GLib has no default source when no compiled schemas are found.
  if (source == nullptr) return nullptr;
  // TRUE also searches the parent sources, so a schema is found in whichever of the data folders
  // it is installed.
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
  if (schema == nullptr) return nullptr;
  SettingsPtr settings;
  // Reading a key the schema lacks would abort as well, so an installed schema without this key
  // also gives null.
  if (g_settings_schema_has_key(schema, key)) {
    settings.reset(g_settings_new_full(schema, nullptr, nullptr));
  }
  // The settings object holds its own reference to the schema, so this one can go.
  g_settings_schema_unref(schema);
  return settings;
}

std::vector<std::string> readStrv(GSettings* settings) {
  std::vector<std::string> values;
  gchar** strv = g_settings_get_strv(settings, kIBusKey);
  for (gchar** it = strv; it && *it; ++it) values.emplace_back(*it);
  g_strfreev(strv);
  return values;
}

void writeStrv(GSettings* settings, const std::vector<std::string>& values) {
  // The array only borrows the strings of values and needs the closing null, by which GLib finds
  // its end.
  std::vector<const gchar*> strv;
  for (const std::string& value : values) strv.push_back(value.c_str());
  strv.push_back(nullptr);
  g_settings_set_strv(settings, kIBusKey, strv.data());
}

using SourceList = std::vector<std::pair<std::string, std::string>>;

SourceList readSources(GSettings* settings, const char* key = kGnomeKey) {
  SourceList sources;
  GVariant* value = g_settings_get_value(settings, key);
  GVariantIter iter;
  g_variant_iter_init(&iter, value);
  // "&s" yields pointers into value rather than copies, so value is released only after the loop
  // has copied them into strings.
  const gchar* type = nullptr;
  const gchar* id = nullptr;
  while (g_variant_iter_next(&iter, "(&s&s)", &type, &id)) sources.emplace_back(type, id);
  g_variant_unref(value);
  return sources;
}

void writeSources(GSettings* settings, const SourceList& sources, const char* key = kGnomeKey) {
  GVariantBuilder builder;
  // Naming the type up front lets an empty list be written too, as an empty array of pairs.
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ss)"));
  for (const auto& [type, id] : sources) {
    g_variant_builder_add(&builder, "(ss)", type.c_str(), id.c_str());
  }
  // The builder returns a floating reference that g_settings_set_value takes over, so there is
  // nothing to unref.
  g_settings_set_value(settings, key, g_variant_builder_end(&builder));
}

// Entries are compared as whole pairs, so an "xkb" source with the same id is not mistaken for the
// engine.
std::pair<std::string, std::string> ibusSource(const std::string& engine) { return {"ibus", engine}; }

// Removes the engine's entry from the list under key; false when it held none.
bool removeSource(GSettings* settings, const char* key, const std::string& engine) {
  SourceList sources = readSources(settings, key);
  // Moves the kept entries forward in their order and drops every match; when nothing matched, the
  // list is not written at all.
  auto end = std::remove(sources.begin(), sources.end(), ibusSource(engine));
  if (end == sources.end()) return false;
  sources.erase(end, sources.end());
  writeSources(settings, sources, key);
  return true;
}

}  // namespace

std::optional<bool> InputSourceSettings::contains(const std::string& engine) const {
  SettingsPtr ibus = open(kIBusSchema, kIBusKey);
  SettingsPtr gnome = open(kGnomeSchema, kGnomeKey);
  // Unknown only when neither list can be opened; with one of them present, that one decides.
  if (!ibus && !gnome) return std::nullopt;
  if (ibus) {
    std::vector<std::string> engines = readStrv(ibus.get());
    if (std::find(engines.begin(), engines.end(), engine) != engines.end()) return true;
  }
  if (gnome) {
    SourceList sources = readSources(gnome.get());
    if (std::find(sources.begin(), sources.end(), ibusSource(engine)) != sources.end()) return true;
  }
  return false;
}

void InputSourceSettings::add(const std::string& engine) {
  if (SettingsPtr ibus = open(kIBusSchema, kIBusKey)) {
    std::vector<std::string> engines = readStrv(ibus.get());
    if (std::find(engines.begin(), engines.end(), engine) == engines.end()) {
      // An empty list means IBus offers its default layout; keep offering it beside ours.
      if (engines.empty()) engines.emplace_back(kIBusDefaultEngine);
      engines.push_back(engine);
      writeStrv(ibus.get(), engines);
    }
  }
  if (SettingsPtr gnome = open(kGnomeSchema, kGnomeKey)) {
    SourceList sources = readSources(gnome.get());
    if (std::find(sources.begin(), sources.end(), ibusSource(engine)) == sources.end()) {
      if (sources.empty()) {
        // Asked only when the list is empty. With the layout "us" the result is ('xkb', 'us')
        // followed by ('ibus', engine); if no layouts come back, the engine stands alone.
        for (const std::string& layout : systemLayouts_()) sources.emplace_back("xkb", layout);
      }
      sources.push_back(ibusSource(engine));
      writeSources(gnome.get(), sources);
    }
  }
  // GSettings writes are asynchronous; this blocks until they are handed over, so that a program
  // ending soon after does not lose them.
  g_settings_sync();
}

void InputSourceSettings::remove(const std::string& engine) {
  if (SettingsPtr ibus = open(kIBusSchema, kIBusKey)) {
    std::vector<std::string> engines = readStrv(ibus.get());
    // Only the engine itself goes. A default layout that add put in front stays: an empty list
    // becomes xkb:us::eng plus the engine, and then xkb:us::eng alone.
    auto end = std::remove(engines.begin(), engines.end(), engine);
    if (end != engines.end()) {
      engines.erase(end, engines.end());
      writeStrv(ibus.get(), engines);
    }
  }
  if (SettingsPtr gnome = open(kGnomeSchema, kGnomeKey)) removeSource(gnome.get(), kGnomeKey, engine);
  // Opened on its own because the schema may have the main key without this one.
  if (SettingsPtr recent = open(kGnomeSchema, kGnomeRecentKey)) {
    removeSource(recent.get(), kGnomeRecentKey, engine);
  }
  g_settings_sync();
}

std::vector<std::string> InputSourceSettings::preloadEngines() {
  SettingsPtr ibus = open(kIBusSchema, kIBusKey);
  return ibus ? readStrv(ibus.get()) : std::vector<std::string>{};
}

std::vector<std::string> InputSourceSettings::gnomeIBusSources() {
  std::vector<std::string> engines;
  if (SettingsPtr gnome = open(kGnomeSchema, kGnomeKey)) {
    for (const auto& [type, id] : readSources(gnome.get())) {
      if (type == "ibus") engines.push_back(id);
    }
  }
  return engines;
}

// Empty both for an empty list and for a missing schema; hasGnomeSchema tells the two apart.
std::vector<std::pair<std::string, std::string>> InputSourceSettings::gnomeSources() {
  SettingsPtr gnome = open(kGnomeSchema, kGnomeKey);
  return gnome ? readSources(gnome.get()) : SourceList{};
}

std::vector<std::pair<std::string, std::string>> InputSourceSettings::gnomeRecentSources() {
  SettingsPtr recent = open(kGnomeSchema, kGnomeRecentKey);
  return recent ? readSources(recent.get(), kGnomeRecentKey) : SourceList{};
}

// True only when the schema and its list key are both there, the same condition under which add
// and remove touch the list.
bool InputSourceSettings::hasGnomeSchema() { return open(kGnomeSchema, kGnomeKey) != nullptr; }
bool InputSourceSettings::hasIBusSchema() { return open(kIBusSchema, kIBusKey) != nullptr; }

}  // namespace ruvelo::setup
