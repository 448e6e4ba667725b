#pragma once
// Reading XML property lists (Info.plist) into plain values.
// Thread-safety: pure functions; values are ordinary copies.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ruvelo {

class PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDict = std::map<std::string, PlistValue, std::less<>>;

// One value of a property list: string, integer, real, boolean, date (kept as text), data (kept as
// its base64 text), array or dictionary.
class PlistValue {
 public:
  using Storage = std::variant<std::string, std::int64_t, double, bool, PlistArray, PlistDict>;

  PlistValue() : storage_(std::string()) {}
  template <typename T>
  PlistValue(T value) : storage_(std::move(value)) {}  // NOLINT: implicit by design

  const Storage& storage() const { return storage_; }
  const std::string* asString() const { return std::get_if<std::string>(&storage_); }
  const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&storage_); }
  const bool* asBool() const { return std::get_if<bool>(&storage_); }
  const PlistArray* asArray() const { return std::get_if<PlistArray>(&storage_); }
  const PlistDict* asDict() const { return std::get_if<PlistDict>(&storage_); }

  bool operator==(const PlistValue& other) const { return storage_ == other.storage_; }

 private:
  Storage storage_;
};

// Thrown when a property list cannot be parsed; the message names the file and the problem.
class PlistError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses an XML property list whose top-level value is a dictionary.
PlistDict parsePropertyList(std::string_view xml, std::string_view sourceName = "property list");

// Reads and parses a property list file. Throws PlistError (also when the file cannot be read).
PlistDict readPropertyList(const std::filesystem::path& file);

// The string stored under key, or nullopt when the key is missing or holds another kind of value.
std::optional<std::string> stringValue(const PlistDict& dict, std::string_view key);

}  // namespace ruvelo
