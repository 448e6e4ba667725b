#!/usr/bin/python3
"""Chooses the acoustic model's output classes and writes vocab.json.

Usage: make_vocab.py TEXT_DIR VOCAB_JSON [--min-count N]

Classes: 0 is the CTC blank ("<blank>", which yields no text); then every syllable that occurs
at least N times in the training prose, most frequent first; then every single character of the
training prose, so that a rare syllable is still spelled out character by character. Syllable
classes let the beam decoder score each class with the syllable language model directly (its
pieces are exactly the language model's syllables); characters keep the output open. No class
stands for a space: spoken Burmese gives no reliable cue for the writer's spaces.
"""

import argparse
import json
from collections import Counter
from pathlib import Path

from tokens import syllables

BLANK = "<blank>"


def build(sentences, min_count):
    counts = Counter(s for line in sentences for w in line.split() for s in syllables(w))
    chosen = [s for s, n in counts.most_common() if n >= min_count]
    chars = sorted({c for line in sentences for c in line if c != " "})
    return [BLANK] + chosen + [c for c in chars if c not in set(chosen)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("text_dir", type=Path)
    parser.add_argument("vocab", type=Path)
    parser.add_argument("--min-count", type=int, default=8)
    args = parser.parse_args()
    sentences = (args.text_dir / "prose-train.txt").read_text("utf-8").split("\n")
    vocab = build(sentences, args.min_count)
    args.vocab.write_text(json.dumps(vocab, ensure_ascii=False, indent=0) + "\n", "utf-8")
    print("%d classes" % len(vocab))


if __name__ == "__main__":
    main()
