// Counts consecutive syllable pairs in cleaned Burmese text and writes the syllable pair file that
// the recogniser's language model reads (FIRST<TAB>SECOND<TAB>COUNT lines after "#" comments).
//
// Each input line is one segment of running text. Its spaces are removed, as the beam decoder
// removes them before it looks syllables up, and the rest is cut with the decoder's own
// BurmeseSyllables::split, so the pieces are exactly the syllables the decoder will ask about.
// Pairs never cross a line end. Every pair of a file adds that file's weight.
//
// Usage: ruvelo-count-pairs [--min-count C] [--header FILE] TEXT[=WEIGHT]... > syllable_pairs.tsv
//   --min-count C  drop pairs whose weighted count is below C (default 0: keep all)
//   --header FILE  lines copied to the top of the output as "#" comments
// Pairs are written by count (highest first), then by text.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "syllable_lm.h"

namespace {

struct Input {
  std::string path;
  double weight = 1.0;
};

struct Options {
  double minCount = 0.0;
  std::string header;
  std::vector<Input> inputs;
};

double parseNumber(std::string_view text, std::string_view what) {
  double value = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0.0) {
    throw std::runtime_error("bad " + std::string(what) + ": " + std::string(text));
  }
  return value;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if ((arg == "--min-count" || arg == "--header") && i + 1 < argc) {
      std::string_view value = argv[++i];
      if (arg == "--min-count") {
        options.minCount = parseNumber(value, "--min-count");
      } else {
        options.header = value;
      }
    } else if (arg.starts_with("--")) {
      throw std::runtime_error("unknown option " + std::string(arg));
    } else {
      Input input;
      auto eq = arg.rfind('=');
      input.path = arg.substr(0, eq);
      if (eq != std::string_view::npos) input.weight = parseNumber(arg.substr(eq + 1), "weight");
      options.inputs.push_back(std::move(input));
    }
  }
  if (options.inputs.empty()) {
    throw std::runtime_error(
        "usage: ruvelo-count-pairs [--min-count C] [--header FILE] TEXT[=WEIGHT]...");
  }
  return options;
}

using PairCounts = std::map<std::pair<std::string, std::string>, double>;

void countFile(const Input& input, PairCounts& counts) {
  std::ifstream file(input.path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + input.path);
  std::string line;
  while (std::getline(file, line)) {
    std::erase(line, ' ');
    const std::vector<std::string> pieces = ruvelo::BurmeseSyllables::split(line);
    for (size_t i = 1; i < pieces.size(); ++i) {
      counts[{pieces[i - 1], pieces[i]}] += input.weight;
    }
  }
}

void writeHeader(const std::string& path) {
  if (path.empty()) return;
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::string line;
  while (std::getline(file, line)) {
    std::cout << (line.starts_with("#") ? "" : "# ") << line << '\n';
  }
}

int run(const Options& options) {
  PairCounts counts;
  for (const Input& input : options.inputs) countFile(input, counts);
  std::vector<std::pair<const PairCounts::key_type*, double>> kept;
  double droppedMass = 0.0;
  for (const auto& [pair, count] : counts) {
    if (count >= options.minCount) {
      kept.emplace_back(&pair, count);
    } else {
      droppedMass += count;
    }
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  writeHeader(options.header);
  char number[32];
  for (const auto& [pair, count] : kept) {
    std::snprintf(number, sizeof number, "%.6g", count);
    std::cout << pair->first << '\t' << pair->second << '\t' << number << '\n';
  }
  std::fprintf(stderr, "%zu distinct pairs, %zu kept (count >= %g); %.1f of the count mass dropped\n",
               counts.size(), kept.size(), options.minCount, droppedMass);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(parseOptions(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ruvelo-count-pairs: %s\n", error.what());
    return 1;
  }
}
