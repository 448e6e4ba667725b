#!/usr/bin/env bash
# Rebuilds input-method/resources/syllable_pairs.tsv from the Burmese text in Debian packages.
#
# Usage: tools/lm/build_pairs.sh [WORK_DIR]   (default /var/tmp/ruvelo-lm)
# Needs scripts/install --model-tools and a configured build tree in ${RUVELO_BUILD_DIR:-build}.
# WORK_DIR/text keeps the cleaned text, which tools/model uses for its vocabulary and sentences.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-/var/tmp/ruvelo-lm}
build=${RUVELO_BUILD_DIR:-$root/build}
cmake --build "$build" --target ruvelo-count-pairs ruvelo-icu-dict-words >/dev/null
"$root/tools/lm/fetch_sources.sh" "$work/sources" "$build/tools/lm/ruvelo-icu-dict-words"
/usr/bin/python3 "$root/tools/lm/extract_text.py" "$work/sources" "$work/text"
# Word-list weight and pruning were chosen on the held-out prose (per-syllable perplexity of the
# recogniser's own model, ruvelo-cli lm): prose alone 52.2, word lists at 0.05 52.1, at 0.25
# 56.2, at 0.5 62.1; at 0.05 and pruning below 1 the file stays under 1 MB.
"$build/tools/lm/ruvelo-count-pairs" --min-count 1 --header "$root/tools/lm/pairs_header.txt" \
  "$work/text/prose-train.txt=1" "$work/text/words.txt=0.05" \
  > "$root/input-method/resources/syllable_pairs.tsv"
