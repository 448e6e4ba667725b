"""Text <-> class ids for the acoustic model.

`syllables` cuts Myanmar text by the same rule as the decoder's syllable splitter (a scalar starts
a new piece when it is syllable-initial, does not follow a virama and is not followed by a virama
or asat), so the syllable classes match the language model's syllables piece for piece.
"""

import json


def _initial(ch):
    return ("\u1000" <= ch <= "\u1021" or "\u1023" <= ch <= "\u1027" or ch in "\u1029\u102a\u103f"
            or "\u1040" <= ch <= "\u104f")


def storage_order(text):
    """Puts the asat (U+103A) before a dot below (U+1037) that directly precedes it.

    The two orders are canonically equivalent, and NFC puts the dot below first, but the syllable
    splitter only keeps a final consonant in its syllable when the asat follows it directly
    (U+1004 U+103A U+1037 stays with the syllable before it, U+1004 U+1037 U+103A starts a piece
    of its own), and most
    Burmese text is typed asat first.
    """
    return text.replace("\u1037\u103a", "\u103a\u1037")


def syllables(text):
    pieces, current = [], ""
    for i, ch in enumerate(text):
        nxt = text[i + 1] if i + 1 < len(text) else ""
        if i > 0 and _initial(ch) and text[i - 1] != "\u1039" and nxt not in ("\u1039", "\u103a"):
            pieces.append(current)
            current = ""
        current += ch
    if current:
        pieces.append(current)
    return pieces


class Tokens:
    """Class ids of a vocab.json list (class 0 the blank)."""

    def __init__(self, vocab):
        self.vocab = vocab
        self.ids = {t: i for i, t in enumerate(vocab) if isinstance(t, str) and i > 0}

    @classmethod
    def load(cls, path):
        with open(path, encoding="utf-8") as f:
            return cls(json.load(f))

    def encode(self, text):
        """Ids of `text` without its spaces: a syllable's own class, or else its characters'."""
        ids = []
        for syl in syllables(storage_order(text).replace(" ", "")):
            if syl in self.ids:
                ids.append(self.ids[syl])
            else:
                ids.extend(self.ids[c] for c in syl if c in self.ids)
        return ids

    def greedy(self, ids):
        """CTC greedy text of per-frame ids: collapse repeats, drop blanks."""
        out, prev = [], -1
        for i in ids:
            if i != prev and i != 0 and i < len(self.vocab) and isinstance(self.vocab[i], str):
                if not self.vocab[i].startswith("<"):
                    out.append(self.vocab[i])
            prev = i
        return "".join(out)
