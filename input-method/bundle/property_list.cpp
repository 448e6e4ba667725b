#include "property_list.h"

#include <charconv>
#include <pugixml.hpp>

#include "file_bytes.h"

namespace ruvelo {
namespace {

// Arrays and dictionaries nest at most this deep. Values are read recursively, so an unbounded
// depth would let a file overflow the stack (a few tens of thousands of levels did); a real
// information dictionary nests a handful of levels.
constexpr int kMaxDepth = 512;

PlistValue parseValue(const pugi::xml_node& node, std::string_view source, int depth);

// The whole text content of an element: all its text and CDATA pieces joined, so that a comment
// or a CDATA section does not cut it short.
std::string textOf(const pugi::xml_node& node) {
  std::string text;
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
    }
  }
  return text;
}

PlistDict parseDict(const pugi::xml_node& node, std::string_view source, int depth) {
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
      throw PlistError(std::string(source) + ": key \"" + textOf(key) + "\" has no value");
    }
    dict.insert_or_assign(textOf(key), parseValue(value, source, depth));
    key = value;
  }
  return dict;
}

PlistValue parseValue(const pugi::xml_node& node, std::string_view source, int depth) {
  const std::string_view name = node.name();
  if (name == "string" || name == "date" || name == "data") return textOf(node);
  if (name == "true") return true;
  if (name == "false") return false;
  if (name == "integer") {
    const std::string whole = textOf(node);
    std::string_view text = whole;
    std::int64_t value = 0;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
      throw PlistError(std::string(source) + ": bad <integer> \"" + whole + "\"");
    }
    return value;
  }
  if (name == "real") {
    const std::string text = textOf(node);
    try {
      size_t used = 0;
      double value = std::stod(text, &used);
      if (used != text.size()) throw std::invalid_argument(text);
      return value;
    } catch (const std::exception&) {
      throw PlistError(std::string(source) + ": bad <real> \"" + text + "\"");
    }
  }
  if (name == "array" || name == "dict") {
    if (depth >= kMaxDepth) {
      throw PlistError(std::string(source) + ": values nest more than " +
                       std::to_string(kMaxDepth) + " levels deep");
    }
    if (name == "dict") return parseDict(node, source, depth + 1);
    PlistArray array;
    for (pugi::xml_node child : node.children()) {
      if (child.type() == pugi::node_element) array.push_back(parseValue(child, source, depth + 1));
    }
    return array;
  }
  throw PlistError(std::string(source) + ": unknown element <" + std::string(name) + ">");
}

}  // namespace

PlistDict parsePropertyList(std::string_view xml, std::string_view sourceName) {
  pugi::xml_document document;
  // Text made only of white space is kept, so that a string keeps it too (" " stays " ").
  pugi::xml_parse_result result =
      document.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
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
  return parseDict(top, sourceName, 1);
}

PlistDict readPropertyList(const std::filesystem::path& file) {
  std::string bytes;
  try {
    bytes = readFileBytes(file);
  } catch (const FileReadError& error) {
    throw PlistError(error.what());
  }
  return parsePropertyList(bytes, file.string());
}

std::optional<std::string> stringValue(const PlistDict& dict, std::string_view key) {
  auto found = dict.find(key);
  if (found == dict.end()) return std::nullopt;
  if (const std::string* text = found->second.asString()) return *text;
  return std::nullopt;
}

}  // namespace ruvelo
