#!/usr/bin/python3
"""Extracts clean Burmese (Myanmar Unicode) text from the sources that fetch_sources.sh gathered.

Usage: extract_text.py SOURCES_DIR OUT_DIR

Writes to OUT_DIR:
  prose-train.txt    running text (UI strings, CLDR names and keywords), one segment per line
  prose-heldout.txt  about 3 % of the prose segments, kept out of the pair counts and out of
                     acoustic-model training so that evaluation sentences are unseen text
  words.txt          dictionary words (ICU's Burmese dictionary, tesseract's Burmese word list),
                     one per line
  sources.tsv        per source: segments, Myanmar characters, rejected words

A segment is a run of Myanmar text in which consecutive syllables really follow each other:
placeholders, markup, Latin words, digits and Myanmar punctuation end a segment, so no syllable
pair is ever counted across them. Words are separated by single spaces inside a segment.

Zawgyi: part of tesseract's word list is in the Zawgyi font encoding, which reuses Unicode's code
points with other meanings. Every word is checked against the ordering rules of Unicode Burmese
syllables, and tesseract's words are kept only when each of their syllables also occurs in text
known to be Unicode (the prose sources and ICU's dictionary); everything else is dropped, never
converted, so the two encodings are never mixed.
"""

import hashlib
import re
import struct
import sys
import unicodedata
import xml.etree.ElementTree as ET
from collections import Counter
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "model"))
from tokens import storage_order, syllables  # noqa: E402  (the decoder's splitting rule)

CONSONANT = "\u1000-\u1021"
INITIAL = "\u1000-\u1021\u1023-\u1027\u1029\u102a\u103f"
MARKS = "\u102b-\u103e"
# Letters and marks used by Burmese (no digits, punctuation or the extension characters used by
# other languages of the script).
BURMESE_CHAR = re.compile(f"[{INITIAL}\u1022\u1028{MARKS}]")
RUN = re.compile(f"[{INITIAL}\u1022\u1028{MARKS}]+(?: [{INITIAL}\u1022\u1028{MARKS}]+)*")

# Placeholders and markup removed before looking for Myanmar runs (they become a break).
PLACEHOLDERS = [
    re.compile(r"\{[^{}]*\}"),  # Fluent placeables, {0}, {name}
    re.compile(r"<[^<>]*>"),  # XML/HTML tags
    re.compile(r"&[#a-zA-Z0-9]+;"),  # entities
    re.compile(r"%(?:\d+\$)?[-+ #0]*\d*(?:\.\d+)?[hlLqjzt]*[sSdiuxXfFeEgGcp@]"),  # printf
    re.compile(r"%\([^)]*\)[sd]"),  # Python named
    re.compile(r"\$[A-Za-z_][A-Za-z0-9_]*\$?"),  # $VAR, $VAR$
]
# GTK/Qt/KDE access-key markers directly before a letter.
ACCESS_KEY = re.compile(r"[_&](?=\w)")
SPACES = re.compile(r"[\s\u00a0\u200b\u2060\ufeff]+")


# Unicode Burmese syllable: a base (consonant, independent vowel, or consonant + asat/virama
# tails glued on by the splitter), then medials in order, then vowel signs and finals in the
# encoding order. Zawgyi text breaks these rules (E or medial RA before the consonant, U+1039 as
# the asat, stacked forms above U+104F).
MEDIALS = "\u103b?\u103c?\u103d?\u103e?"
VOWELS = "\u1031?[\u102d\u102e\u1032]?[\u102f\u1030]?[\u102b\u102c]?\u1036?"
FINAL = f"(?:[{CONSONANT}]\u1037?\u103a\u1037?[\u102b\u102c]?[\u103b\u103d\u103e]?)"
STACK = f"(?:[{CONSONANT}]\u103a?\u1039)"
TONES = "\u1037?\u103a?\u1037?\u1038?"
SYLLABLE = re.compile(
    f"(?:{STACK}?[{CONSONANT}\u103f]{MEDIALS}{VOWELS}"
    f"|[\u1023-\u102a]\u102c?\u103a?[\u102d\u102e]?\u1036?)"
    f"{TONES}(?:{STACK}[{CONSONANT}]{MEDIALS}{VOWELS}{TONES})*{FINAL}?{FINAL}?{TONES}")


def valid_word(word):
    return all(SYLLABLE.fullmatch(s) for s in syllables(word))


def normalize(text):
    """NFC with the asat before the dot below (see tokens.storage_order), and the common
    misspelling U+1025 + asat written as the consonant NYA U+1009."""
    text = storage_order(unicodedata.normalize("NFC", text))
    return text.replace("\u1025\u103a", "\u1009\u103a")


def clean(text):
    """Myanmar segments of one message: list of strings of space-separated valid words."""
    text = normalize(text)
    for pattern in PLACEHOLDERS:
        text = pattern.sub("\n", text)
    text = ACCESS_KEY.sub("", text)
    text = SPACES.sub(" ", text)
    segments, rejected = [], 0
    for run in RUN.findall(text):
        words = []
        for word in run.split(" "):
            if valid_word(word):
                words.append(word)
                continue
            rejected += 1
            if words:
                segments.append(" ".join(words))
            words = []
        if words:
            segments.append(" ".join(words))
    return segments, rejected


def mo_strings(path):
    """Translated strings (msgstr, every plural form) of a GNU .mo catalogue."""
    data = path.read_bytes()
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">"
    _, count, _, translations = struct.unpack(order + "4I", data[4:20])
    for i in range(count):
        length, offset = struct.unpack(order + "2I", data[translations + 8 * i:translations + 8 * i + 8])
        if length == 0:
            continue
        value = data[offset:offset + length].decode("utf-8", "replace")
        if i == 0 and value.startswith("Project-Id-Version") or "Content-Type:" in value[:300]:
            continue  # the catalogue header
        yield from value.split("\0")


def firefox_strings(root):
    for path in sorted(root.rglob("*.ftl")):
        for line in path.read_text("utf-8", "replace").splitlines():
            if line.lstrip().startswith("#"):
                continue
            _, sep, value = line.partition("=")
            yield value if sep else line
    for path in sorted(root.rglob("*.properties")):
        for line in path.read_text("utf-8", "replace").splitlines():
            if not line.lstrip().startswith("#"):
                yield line.partition("=")[2]


def cldr_strings(root):
    for path in sorted(root.glob("*.xml")):
        for element in ET.parse(path).getroot().iter():
            if element.tag in ("exemplarCharacters", "characterLabel") or not element.text:
                continue
            # Annotations list keywords separated by "|": each keyword is its own phrase.
            yield from element.text.split("|")


def held_out(segment):
    return hashlib.sha1(segment.encode()).digest()[0] < 8  # 8/256, about 3 %


def main():
    sources, out = Path(sys.argv[1]), Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    stats = []
    prose = {}  # segment -> first source; dictionary keeps first-seen order

    def add_prose(name, strings):
        n_seg = n_chars = n_rej = 0
        for s in strings:
            segments, rejected = clean(s)
            n_rej += rejected
            for seg in segments:
                if seg not in prose:
                    prose[seg] = name
                    n_seg += 1
                    n_chars += len(seg.replace(" ", ""))
        stats.append((name, n_seg, n_chars, n_rej))

    add_prose("firefox-esr-l10n-my", firefox_strings(sources / "firefox"))
    add_prose("debian-mo", (s for p in sorted((sources / "mo").rglob("*.mo")) for s in mo_strings(p)))
    add_prose("unicode-cldr-core", cldr_strings(sources / "cldr"))

    train = [s for s in prose if not held_out(s)]
    heldout = [s for s in prose if held_out(s)]
    (out / "prose-train.txt").write_text("".join(s + "\n" for s in train), "utf-8")
    (out / "prose-heldout.txt").write_text("".join(s + "\n" for s in heldout), "utf-8")

    known = {syl for s in train for w in s.split(" ") for syl in syllables(w)}
    words = []
    seen = set()
    icu_lines = (sources / "icu-burmesedict.txt").read_text("utf-8").split()
    n_rej = 0
    for w in icu_lines:
        w = normalize(w)
        if BURMESE_CHAR.search(w) and valid_word(w) and RUN.fullmatch(w):
            if w not in seen:
                seen.add(w)
                words.append(w)
        else:
            n_rej += 1
    stats.append(("icu-burmesedict", len(words), sum(len(w) for w in words), n_rej))
    known |= {syl for w in words for syl in syllables(w)}

    n_before, n_rej = len(words), 0
    for w in (sources / "tesseract-mya-words.txt").read_text("utf-8").split():
        w = normalize(w)
        if RUN.fullmatch(w) and valid_word(w) and all(s in known for s in syllables(w)):
            if w not in seen:
                seen.add(w)
                words.append(w)
        else:
            n_rej += 1
    stats.append(("tesseract-ocr-mya", len(words) - n_before,
                  sum(len(w) for w in words[n_before:]), n_rej))
    (out / "words.txt").write_text("".join(w + "\n" for w in words), "utf-8")

    with open(out / "sources.tsv", "w", encoding="utf-8") as f:
        f.write("source\tsegments\tmyanmar_chars\trejected_words\n")
        for row in stats:
            f.write("\t".join(map(str, row)) + "\n")
    for row in stats:
        print("%-22s %7d segments %9d chars %7d rejected" % row)
    print("prose: %d train segments, %d held out" % (len(train), len(heldout)))


if __name__ == "__main__":
    main()
