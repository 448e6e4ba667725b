#include "property_list.h"

#include <pugixml.hpp>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

namespace ruvelo {
namespace {

PlistValue parseValue(const pugi::xml_node& node, std::string_view source);

PlistDict parseDict(const pugi::xml_node& node, std::string_view source) {
  PlistDict dict;
  for (pugi::xml_node key = node.first_child(); key; key = key.next_sibling()) {
    if (key.type() != pugi::node_element) continue;
    if (std::string_view(key.name()) != "key") {
      throw PlistError(std::string(source) + ": expected <key> in <dict>, found <" + key.name() +
                       ">");
    }
    pugi::xml_node value = key.next_sibling();
    while (value && value.type() != pugi::node_element) value = value.next_sibling();
    if (!value) {
      throw PlistError(std::string(source) + ": key \"" + key.child_value() + "\" has no value");
    }
    dict.insert_or_assign(key.child_value(), parseValue(value, source));
    key = value;
  }
  return dict;
}

PlistValue parseValue(const pugi::xml_node& node, std::string_view source) {
  const std::string_view name = node.name();
  if (name == "string" || name == "date" || name == "data") return std::string(node.child_value());
  if (name == "true") return true;
  if (name == "false") return false;
  if (name == "integer") {
    std::string_view text = node.child_value();
    std::int64_t value = 0;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
      throw PlistError(std::string(source) + ": bad <integer> \"" + node.child_value() + "\"");
    }
    return value;
  }
  if (name == "real") {
    try {
      size_t used = 0;
      std::string text = node.child_value();
      double value = std::stod(text, &used);
      if (used != text.size()) throw std::invalid_argument(text);
      return value;
    } catch (const std::exception&) {
      throw PlistError(std::string(source) + ": bad <real> \"" + node.child_value() + "\"");
    }
  }
  if (name == "array") {
    PlistArray array;
    for (pugi::xml_node child : node.children()) {
      if (child.type() == pugi::node_element) array.push_back(parseValue(child, source));
    }
    return array;
  }
  if (name == "dict") return parseDict(node, source);
  throw PlistError(std::string(source) + ": unknown element <" + std::string(name) + ">");
}

}  // namespace

PlistDict parsePropertyList(std::string_view xml, std::string_view sourceName) {
  pugi::xml_document document;
  pugi::xml_parse_result result = document.load_buffer(xml.data(), xml.size());
  if (!result) {
    throw PlistError(std::string(sourceName) + ": not well-formed XML (" + result.description() +
                     ")");
  }
  pugi::xml_node root = document.child("plist");
  if (!root) throw PlistError(std::string(sourceName) + ": no <plist> element");
  pugi::xml_node top = root.first_child();
  while (top && top.type() != pugi::node_element) top = top.next_sibling();
  if (!top || std::string_view(top.name()) != "dict") {
    throw PlistError(std::string(sourceName) + ": the top-level value is not a <dict>");
  }
  return parseDict(top, sourceName);
}

PlistDict readPropertyList(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw PlistError(file.string() + ": cannot be read");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw PlistError(file.string() + ": cannot be read");
  return parsePropertyList(bytes.str(), file.string());
}

std::optional<std::string> stringValue(const PlistDict& dict, std::string_view key) {
  auto found = dict.find(key);
  if (found == dict.end()) return std::nullopt;
  if (const std::string* text = found->second.asString()) return *text;
  return std::nullopt;
}

}  // namespace ruvelo
