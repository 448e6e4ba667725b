/*
 * Builds, as strings, the three texts that make IBus and the desktop find the installed programs;
 * saving them is left to the caller. An information dictionary becomes a ComponentInfo and then
 * component XML, while the folder list from componentPathValue goes into environmentEntry. The
 * desktop entry is checked first, then quoted, then assembled by GLib. Each format has its own
 * escaping, applied just before the value is placed.
 */
#include "component_file.h"

#include <glib.h>

#include "user_texts.h"

namespace ruvelo::setup {
namespace {

// Each input character is looked at once, so the ampersand of an entity written here is not
// escaped a second time. UTF-8 text passes through whole, since the bytes of its multi-byte
// characters never equal one of these ASCII characters.
std::string escapeXml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// g_shell_quote returns memory that the caller must release with g_free, hence the copy into a
// std::string first.
std::string shellQuote(const std::string& text) {
  gchar* quoted = g_shell_quote(text.c_str());
  std::string result(quoted);
  g_free(quoted);
  return result;
}

// Only value is escaped; name goes in as it is, so it must already be a valid tag name.
void element(std::string& out, int indent, const char* name, std::string_view value) {
  out.append(static_cast<std::size_t>(indent), ' ');
  out += "<";
  out += name;
  out += ">" + escapeXml(value) + "</" + name + ">\n";
}

}  // namespace

ComponentInfo componentInfoFor(const std::filesystem::path& root, const PlistDict& info) {
  auto value = [&](const char* key, const char* fallback) {
    return stringValue(info, key).value_or(fallback);
  };
  ComponentInfo component;
  component.componentName =
      value("InputMethodConnectionName", "com.ruvelo.inputmethod.Ruvelo_Connection");
  component.engineName = value("RVEngineName", "ruvelo");
  component.language = value("RVLanguage", "my");
  component.displayName = value("CFBundleDisplayName", "Ruvelo");
  component.version = value("CFBundleShortVersionString", "");
  component.homepage = value("RVProductPage", "");
  // With root /x/R.app and no CFBundleExecutable this gives /x/R.app/Contents/MacOS/RuveloInput.
  component.program = root / "Contents" / "MacOS" / value("CFBundleExecutable", "RuveloInput");
  return component;
}

std::string componentXml(const ComponentInfo& c) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<component>\n";
  element(out, 2, "name", c.componentName);
  // N_ only marks the text for the translation catalogue; the English wording is what gets
  // written.
  element(out, 2, "description", N_("Ruvelo Burmese keyboard with voice typing"));
  // Two layers of quoting, in this order: the shell quotes go on first, then element escapes them
  // for XML, and a reader undoes them in reverse. The option stays outside the quotes so that it
  // is an argument of its own: /a b/c becomes '/a b/c' --ibus.
  element(out, 2, "exec", shellQuote(c.program.string()) + " --ibus");
  element(out, 2, "version", c.version);
  element(out, 2, "author", "Ruvelo");
  element(out, 2, "license", "See the Ruvelo bundle");
  element(out, 2, "homepage", c.homepage);
  element(out, 2, "textdomain", "ruvelo");
  out += "  <engines>\n    <engine>\n";
  element(out, 6, "name", c.engineName);
  element(out, 6, "language", c.language);
  element(out, 6, "license", "See the Ruvelo bundle");
  element(out, 6, "author", "Ruvelo");
  element(out, 6, "icon", "input-keyboard");
  element(out, 6, "layout", "us");
  element(out, 6, "longname", c.displayName);
  // IBus's settings show the description in the user's language, from this text domain.
  element(out, 6, "description", N_("Burmese (Myanmar) keyboard with offline voice typing"));
  element(out, 6, "textdomain", "ruvelo");
  element(out, 6, "rank", "0");
  element(out, 6, "symbol", "\u1000");  // MYANMAR LETTER KA
  out += "    </engine>\n  </engines>\n</component>\n";
  return out;
}

// Running this on its own result changes nothing, so repeated installs do not lengthen the list.
// For example, "/u::/s" with the user folder /u gives "/s:/u", and an empty inherited value gives
// the system folder followed by the user's.
std::string componentPathValue(std::string_view inherited, const std::filesystem::path& system,
                               const std::filesystem::path& user) {
  std::vector<std::string> folders;
  std::size_t start = 0;
  // The comparison includes the end, so an empty value or a trailing colon yields one last empty
  // folder, which is dropped below. The loop then stops because start has moved one past the size.
  while (start <= inherited.size()) {
    std::size_t end = inherited.find(':', start);
    if (end == std::string_view::npos) end = inherited.size();
    std::string folder(inherited.substr(start, end - start));
    // The user's folder is dropped wherever it stands, as it is added at the end. Other repeated
    // folders are kept in their order.
    if (!folder.empty() && folder != user.string()) folders.push_back(folder);
    start = end + 1;
  }
  // Also reached when the inherited value held nothing but the user's folder; without this line
  // the system's folder would be missing from the result.
  if (folders.empty()) folders.push_back(system.string());
  folders.push_back(user.string());
  std::string value;
  for (const std::string& folder : folders) value += (value.empty() ? "" : ":") + folder;
  return value;
}

std::string environmentEntry(const std::string& componentPath) {
  return "# Written by the Ruvelo setup app: lets IBus find input methods installed for this "
         "user.\n"
         "IBUS_COMPONENT_PATH=" +
         componentPath + "\n";
}

std::string desktopExecArgument(std::string_view argument) {
  // Desktop entries: reserved characters need double quotes, inside which " ` $ \ are escaped;
  // a literal % is always written %%. The key file writer then escapes the value as a string
  // (backslashes, newlines, tabs), so that it stays one line of the file.
  bool needsQuotes = argument.empty() ||
                     argument.find_first_of(" \t\n\r\"'\\><~|&;$*?#()`=") != std::string_view::npos;
  std::string out;
  for (char c : argument) {
    // Doubling does not depend on the quotes: 5% becomes 5%% without any, while a$b becomes "a\$b"
    // within them.
    if (c == '%') {
      out += "%%";
    } else if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  // An empty argument comes out as a pair of quotes, so it still counts as an argument.
  return needsQuotes ? "\"" + out + "\"" : out;
}

std::string desktopEntryProblem(const std::filesystem::path& program) {
  const std::string path = program.string();
  if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) {
    return "its name is not valid UTF-8";
  }
  // GLib looks for the Exec line's program before it expands %% to %, so it never finds one
  // whose path holds a %.
  if (path.find('%') != std::string::npos) return "its name holds a % sign";
  return {};
}

namespace {

// The translated Name, GenericName, Comment and Keywords ("Comment[my]") of the bundle's own
// desktop entry (ROOT/Contents/Resources/com.ruvelo.mac.desktop, made with msgfmt --desktop),
// copied into file; nothing when the bundle has none.
void copyTranslations(const std::filesystem::path& program, GKeyFile* file) {
  // The program lies in Contents/MacOS, so two steps up lead to Contents.
  const std::filesystem::path translated =
      program.parent_path().parent_path() / "Resources" / "com.ruvelo.mac.desktop";
  GKeyFile* source = g_key_file_new();
  const char* group = G_KEY_FILE_DESKTOP_GROUP;
  // Without the keep-translations flag GLib would drop the languages other than the current one
  // while loading. A file that cannot be loaded is no error: the entry just keeps its English
  // texts.
  if (g_key_file_load_from_file(source, translated.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS,
                                nullptr)) {
    gchar** keys = g_key_file_get_keys(source, group, nullptr, nullptr);
    for (gchar** key = keys; key != nullptr && *key != nullptr; ++key) {
      const std::string name(*key);
      const bool localized = name.find('[') != std::string::npos;
      const std::string base = name.substr(0, name.find('['));
      // Of the plain keys only Comment passes. So "Name[my]" and "Comment" are copied, "Name" is
      // skipped here, and "Exec[my]" is turned away by the next test.
      if (!localized && base != G_KEY_FILE_DESKTOP_KEY_COMMENT) continue;
      if (base != G_KEY_FILE_DESKTOP_KEY_NAME && base != G_KEY_FILE_DESKTOP_KEY_GENERIC_NAME &&
          base != G_KEY_FILE_DESKTOP_KEY_COMMENT && base != "Keywords") {
        continue;
      }
      // The raw value is moved, not the decoded string, so its escapes and list separators arrive
      // unchanged.
      if (gchar* value = g_key_file_get_value(source, group, *key, nullptr)) {
        g_key_file_set_value(file, group, *key, value);
        g_free(value);
      }
    }
    g_strfreev(keys);
  }
  g_key_file_free(source);
}

}  // namespace

std::optional<std::string> desktopEntry(const std::filesystem::path& program) {
  // Leaves before the key file is allocated, so there is nothing to free on this path.
  if (!desktopEntryProblem(program).empty()) return std::nullopt;
  const std::string path = program.string();
  GKeyFile* file = g_key_file_new();
  const char* group = G_KEY_FILE_DESKTOP_GROUP;
  g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_TYPE, "Application");
  g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_NAME, "Ruvelo");
  // A default: copyTranslations replaces it when the bundle's entry has a plain Comment, so it has
  // to be set before that call.
  g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_COMMENT,
                        "Install the Ruvelo Burmese keyboard");
  g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_EXEC,
                        desktopExecArgument(path).c_str());
  g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_ICON, "input-keyboard");
  g_key_file_set_boolean(file, group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
  const gchar* categories[] = {"Settings"};
  g_key_file_set_string_list(file, group, G_KEY_FILE_DESKTOP_KEY_CATEGORIES, categories, 1);
  g_key_file_set_boolean(file, group, G_KEY_FILE_DESKTOP_KEY_STARTUP_NOTIFY, TRUE);
  // The setup window's class (WM_CLASS), so the desktop ties the window to this entry.
  g_key_file_set_string(file, group, G_KEY_FILE_DESKTOP_KEY_STARTUP_WM_CLASS, "Ruvelo");
  // The Burmese (and any other language's) name and comment, as in the package's entry.
  copyTranslations(program, file);
  gsize length = 0;
  gchar* data = g_key_file_to_data(file, &length, nullptr);
  // Built from the length GLib reports, and copied before the buffer is freed.
  std::string entry(data, length);
  g_free(data);
  g_key_file_free(file);
  return entry;
}

}  // namespace ruvelo::setup
