#include "fcitx5_profile.h"

#include <glib.h>

#include <memory>
#include <vector>

namespace ruvelo::setup {
namespace {

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

struct Item {
  std::string name;
  std::string layout;
};

// GLib refuses a file whose first group has an Encoding key other than UTF-8, and an edit can put
// another group first (rewritten sections go last): such a key in any group makes the profile
// malformed, so that what we write can always be read again.
bool hasForeignEncoding(GKeyFile* file) {
  gchar** groups = g_key_file_get_groups(file, nullptr);
  bool foreign = false;
  for (gchar** group = groups; *group != nullptr && !foreign; ++group) {
    gchar* encoding = g_key_file_get_value(file, *group, "Encoding", nullptr);
    foreign = encoding != nullptr && g_ascii_strcasecmp(encoding, "UTF-8") != 0;
    g_free(encoding);
  }
  g_strfreev(groups);
  return foreign;
}

KeyFile parsed(std::string_view text) {
  KeyFile file(g_key_file_new());
  if (text.empty()) return file;
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_KEEP_COMMENTS,
                                 nullptr) ||
      hasForeignEncoding(file.get())) {
    return nullptr;
  }
  return file;
}

// A key's text as written in the file (fcitx5's own quoting is kept); empty when missing.
// Carriage returns ending it are the line's end, not the text: GLib keeps them on a last line
// without a newline (and one of two before a newline), and the file we write ends that line, so
// the same item would read differently after it.
std::string rawValue(GKeyFile* file, const std::string& group, const char* key) {
  gchar* value = g_key_file_get_value(file, group.c_str(), key, nullptr);
  std::string text = value != nullptr ? value : "";
  g_free(value);
  while (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

std::string groupSection(int group) { return "Groups/" + std::to_string(group); }
std::string itemSection(int group, int item) {
  return groupSection(group) + "/Items/" + std::to_string(item);
}

int groupCount(GKeyFile* file) {
  int count = 0;
  while (g_key_file_has_group(file, groupSection(count).c_str())) ++count;
  return count;
}

std::vector<Item> itemsOf(GKeyFile* file, int group) {
  std::vector<Item> items;
  for (int index = 0; g_key_file_has_group(file, itemSection(group, index).c_str()); ++index) {
    const std::string section = itemSection(group, index);
    items.push_back({rawValue(file, section, "Name"), rawValue(file, section, "Layout")});
  }
  return items;
}

void setWithComment(GKeyFile* file, const std::string& section, const char* key,
                    const std::string& value, const char* comment) {
  const bool existed = g_key_file_has_key(file, section.c_str(), key, nullptr);
  g_key_file_set_value(file, section.c_str(), key, value.c_str());
  // fcitx5 writes a comment naming each key; new keys get the same.
  if (!existed && *comment != '\0') g_key_file_set_comment(file, section.c_str(), key, comment, nullptr);
}

// Writes the group's items as [Groups/N/Items/0..], replacing the sections there were.
void writeItems(GKeyFile* file, int group, const std::vector<Item>& items) {
  for (int index = 0; g_key_file_has_group(file, itemSection(group, index).c_str()); ++index) {
    g_key_file_remove_group(file, itemSection(group, index).c_str(), nullptr);
  }
  for (std::size_t index = 0; index < items.size(); ++index) {
    const std::string section = itemSection(group, static_cast<int>(index));
    setWithComment(file, section, "Name", items[index].name, " Name");
    setWithComment(file, section, "Layout", items[index].layout, " Layout");
  }
}

// The index of the current group: GroupOrder's first name, else the first group; -1 when none.
int currentGroup(GKeyFile* file) {
  const int count = groupCount(file);
  if (count == 0) return -1;
  const std::string current = rawValue(file, "GroupOrder", "0");
  for (int group = 0; group < count; ++group) {
    if (!current.empty() && rawValue(file, groupSection(group), "Name") == current) return group;
  }
  return 0;
}

std::string text(GKeyFile* file) {
  gsize length = 0;
  gchar* data = g_key_file_to_data(file, &length, nullptr);
  std::string result(data, length);
  g_free(data);
  return result;
}

}  // namespace

std::optional<std::string> profileWithItem(std::string_view profile, const std::string& item,
                                           const std::string& layout) {
  KeyFile file = parsed(profile);
  if (!file) return std::nullopt;
  int group = currentGroup(file.get());
  if (group < 0) {
    group = 0;
    setWithComment(file.get(), groupSection(0), "Name", "Default", " Group Name");
    setWithComment(file.get(), groupSection(0), "Default Layout", layout, " Layout");
    setWithComment(file.get(), "GroupOrder", "0", "Default", "");
  }
  std::vector<Item> items = itemsOf(file.get(), group);
  bool listed = false;
  for (const Item& existing : items) listed = listed || existing.name == item;
  if (!listed) {
    if (items.empty()) items.push_back({"keyboard-" + layout, ""});
    items.push_back({item, ""});
    writeItems(file.get(), group, items);
  }
  setWithComment(file.get(), groupSection(group), "DefaultIM", item, " Default Input Method");
  return text(file.get());
}

std::optional<std::string> profileWithoutItem(std::string_view profile, const std::string& item) {
  KeyFile file = parsed(profile);
  if (!file) return std::nullopt;
  const int count = groupCount(file.get());
  for (int group = 0; group < count; ++group) {
    std::vector<Item> items = itemsOf(file.get(), group);
    const std::size_t before = items.size();
    std::erase_if(items, [&](const Item& existing) { return existing.name == item; });
    if (items.size() != before) writeItems(file.get(), group, items);
    const std::string section = groupSection(group);
    if (rawValue(file.get(), section, "DefaultIM") == item) {
      if (items.empty()) {
        g_key_file_remove_key(file.get(), section.c_str(), "DefaultIM", nullptr);
      } else {
        g_key_file_set_value(file.get(), section.c_str(), "DefaultIM", items.back().name.c_str());
      }
    }
  }
  return text(file.get());
}

std::optional<bool> profileLists(std::string_view profile, const std::string& item) {
  KeyFile file = parsed(profile);
  if (!file) return std::nullopt;
  const int count = groupCount(file.get());
  for (int group = 0; group < count; ++group) {
    for (const Item& existing : itemsOf(file.get(), group)) {
      if (existing.name == item) return true;
    }
  }
  return false;
}

}  // namespace ruvelo::setup
