#include "ctc_decoder.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "unicode_text.h"

namespace ruvelo::CtcDecoder {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kWordBoundary = "\u2581";

// The id of a member whose value is a JSON number with a whole-number value in the signed 64-bit
// range.
std::optional<int64_t> wholeNumber(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
  if (value.is_number_unsigned()) {
    auto number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  if (value.is_number_float()) {
    double number = value.get<double>();
    // 2^63 is the first double past the signed 64-bit range.
    constexpr double kLimit = 9223372036854775808.0;
    if (std::isfinite(number) && number == std::trunc(number) && number >= -kLimit &&
        number < kLimit) {
      return static_cast<int64_t>(number);
    }
  }
  return std::nullopt;
}

// A member name that is a decimal id: an optional sign and ASCII digits, nothing else.
std::optional<int64_t> decimalId(std::string_view name) {
  std::string_view digits = name;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
  }
  // Parse with the sign so that the most negative value fits.
  std::string text = negative ? "-" + std::string(digits) : std::string(digits);
  int64_t id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

Vocabulary fromArray(const Json& array) {
  Vocabulary vocab;
  vocab.reserve(array.size());
  for (const Json& element : array) {
    if (element.is_string()) {
      vocab.emplace_back(element.get<std::string>());
    } else {
      vocab.emplace_back(std::nullopt);
    }
  }
  return vocab;
}

// The length a vocabulary of `entries` usable members may reach. A vocabulary is a table indexed by
// id, so a few members naming huge ids would cost memory out of all proportion to the file (15
// bytes naming id 9,999,999 took most of a gigabyte); a real vocabulary names nearly every id it
// holds. Up to kFreeLength ids in any layout, and beyond that a few ids per member, stay allowed.
int64_t lengthAllowedFor(std::size_t entries) {
  constexpr int64_t kFreeLength = 65536;
  constexpr int64_t kLengthPerEntry = 4;
  return std::min<int64_t>(kMaxVocabularySize,
                           kFreeLength + kLengthPerEntry * static_cast<int64_t>(entries));
}

Vocabulary fromObject(const Json& object) {
  std::vector<std::pair<int64_t, const std::string*>> entries;
  int64_t highest = -1;
  for (const auto& [name, value] : object.items()) {
    std::optional<int64_t> id;
    const std::string* text = nullptr;
    if (auto number = wholeNumber(value)) {
      id = number;
      text = &name;
    } else if (value.is_string()) {
      id = decimalId(name);
      text = value.get_ptr<const std::string*>();
    }
    if (!id || *id < 0) continue;
    if (*id >= kMaxVocabularySize) {
      throw VocabularyError("vocabulary names the id " + std::to_string(*id) +
                            "; ids must be below " + std::to_string(kMaxVocabularySize));
    }
    highest = std::max(highest, *id);
    entries.emplace_back(*id, text);
  }
  if (highest >= lengthAllowedFor(entries.size())) {
    throw VocabularyError("vocabulary names the id " + std::to_string(highest) +
                          " but holds only " + std::to_string(entries.size()) +
                          " usable member(s); with that many, ids " + "must be below " +
                          std::to_string(lengthAllowedFor(entries.size())));
  }
  Vocabulary vocab(static_cast<size_t>(highest + 1));
  for (const auto& [id, text] : entries) vocab[static_cast<size_t>(id)] = *text;
  return vocab;
}

// What a token contributes to greedy output.
void appendContribution(std::string& out, const std::string& token) {
  if (token == "<space>" || token == "|" || token == kWordBoundary) {
    out.push_back(' ');
    return;
  }
  if (token.size() >= 2 && token.front() == '<' && token.back() == '>') return;
  std::string_view rest = token;
  for (size_t at = rest.find(kWordBoundary); at != std::string_view::npos;
       at = rest.find(kWordBoundary)) {
    out.append(rest.substr(0, at));
    out.push_back(' ');
    rest.remove_prefix(at + kWordBoundary.size());
  }
  out.append(rest);
}

}  // namespace

Vocabulary parseVocab(std::string_view bytes) {
  Json document;
  try {
    document = Json::parse(bytes.begin(), bytes.end());
  } catch (const Json::parse_error& error) {
    throw VocabularyError(std::string("vocabulary is not valid JSON: ") + error.what());
  } catch (const Json::exception& error) {
    // For example a number too large for a double (1e400).
    throw VocabularyError(std::string("vocabulary cannot be read: ") + error.what());
  }
  if (document.is_array()) return fromArray(document);
  if (document.is_object()) return fromObject(document);
  return {};
}

std::vector<int64_t> argmax(const float* scores, int64_t frames, int64_t classes) {
  std::vector<int64_t> ids;
  if (frames <= 0) return ids;
  ids.reserve(static_cast<size_t>(frames));
  for (int64_t t = 0; t < frames; ++t) {
    const float* row = scores + t * std::max<int64_t>(classes, 0);
    float best = -std::numeric_limits<float>::infinity();
    int64_t id = 0;
    for (int64_t c = 0; c < classes; ++c) {
      if (row[c] > best) {
        best = row[c];
        id = c;
      }
    }
    ids.push_back(id);
  }
  return ids;
}

std::string decode(const std::vector<int64_t>& ids, const Vocabulary& vocab, int64_t blankID) {
  std::string text;
  int64_t previous = -1;
  const auto size = static_cast<int64_t>(vocab.size());
  for (int64_t id : ids) {
    if (id != previous && id != blankID && id >= 0 && id < size) {
      const auto& entry = vocab[static_cast<size_t>(id)];
      if (entry) appendContribution(text, *entry);
    }
    previous = id;
  }
  return recognition_detail::collapseWhitespace(text);
}

}  // namespace ruvelo::CtcDecoder
