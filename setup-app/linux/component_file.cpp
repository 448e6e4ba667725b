#include "component_file.h"

#include <glib.h>

namespace ruvelo::setup {
namespace {

std::string escapeXml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string shellQuote(const std::string& text) {
  gchar* quoted = g_shell_quote(text.c_str());
  std::string result(quoted);
  g_free(quoted);
  return result;
}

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
  component.program = root / "Contents" / "MacOS" / value("CFBundleExecutable", "RuveloInput");
  return component;
}

std::string componentXml(const ComponentInfo& c) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<component>\n";
  element(out, 2, "name", c.componentName);
  element(out, 2, "description", "Ruvelo Burmese keyboard with voice typing");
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
  element(out, 6, "description", "Burmese (Myanmar) keyboard with offline voice typing");
  element(out, 6, "rank", "0");
  element(out, 6, "symbol", "\u1000");  // MYANMAR LETTER KA
  out += "    </engine>\n  </engines>\n</component>\n";
  return out;
}

std::string componentPathValue(std::string_view inherited, const std::filesystem::path& system,
                               const std::filesystem::path& user) {
  std::vector<std::string> folders;
  std::size_t start = 0;
  while (start <= inherited.size()) {
    std::size_t end = inherited.find(':', start);
    if (end == std::string_view::npos) end = inherited.size();
    std::string folder(inherited.substr(start, end - start));
    if (!folder.empty() && folder != user.string()) folders.push_back(folder);
    start = end + 1;
  }
  if (folders.empty()) folders.push_back(system.string());
  folders.push_back(user.string());
  std::string value;
  for (const std::string& folder : folders) value += (value.empty() ? "" : ":") + folder;
  return value;
}

std::string environmentEntry(const std::string& componentPath) {
  return "# Written by the Ruvelo setup app: lets IBus find input methods installed for this user.\n"
         "IBUS_COMPONENT_PATH=" +
         componentPath + "\n";
}

std::string desktopExecArgument(std::string_view argument) {
  // Desktop entries: reserved characters need double quotes, inside which " ` $ \ are escaped;
  // a literal % is always written %%.
  bool needsQuotes = argument.empty() ||
                     argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
  std::string out;
  for (char c : argument) {
    if (c == '%') {
      out += "%%";
    } else if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  std::string quoted = needsQuotes ? "\"" + out + "\"" : out;
  // The Exec value is itself a string value, whose backslashes are escaped once more.
  std::string result;
  for (char c : quoted) {
    if (c == '\\') result += '\\';
    result += c;
  }
  return result;
}

std::string desktopEntry(const std::filesystem::path& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Ruvelo\n"
         "Comment=Install the Ruvelo Burmese keyboard\n"
         "Exec=" +
         desktopExecArgument(program.string()) +
         "\n"
         "Icon=input-keyboard\n"
         "Terminal=false\n"
         "Categories=Settings;\n"
         "StartupNotify=true\n";
}

}  // namespace ruvelo::setup
