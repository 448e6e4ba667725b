#!/usr/bin/python3
"""Synthesises the bundled speech samples that scripts/demo and the end-to-end test transcribe.

Usage: make_samples.py TEXT_DIR OUT_DIR [--count N]

Writes OUT_DIR/speech-K.wav (16 kHz, 16-bit mono) and speech-K.txt (the sentence) for K = 1..N.
The sentences are drawn with a fixed seed from the held-out prose (6 to 14 syllables), so neither
the acoustic model nor the syllable pairs have seen them, and spoken by a voice that training did
not use (my+f2) at an ordinary speed, without noise.
"""

import argparse
import random
import wave
from pathlib import Path

import numpy as np

from synth import speak_all
from tokens import syllables

VOICE = "my+f2"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("text_dir", type=Path)
    parser.add_argument("out_dir", type=Path)
    parser.add_argument("--count", type=int, default=3)
    args = parser.parse_args()
    lines = [s for s in (args.text_dir / "prose-heldout.txt").read_text("utf-8").split("\n") if s]
    lines = [s for s in lines if 6 <= len(syllables(s.replace(" ", ""))) <= 14]
    chosen = random.Random(11).sample(lines, args.count)
    jobs = [{"text": s, "voice": VOICE, "rate": 165, "pitch": 50, "range": 50} for s in chosen]
    args.out_dir.mkdir(parents=True, exist_ok=True)
    for k, (job, pcm) in enumerate(zip(jobs, speak_all(jobs)), 1):
        pause = np.zeros(4000, dtype=np.int16)
        with wave.open(str(args.out_dir / ("speech-%d.wav" % k)), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(16000)
            w.writeframes(np.concatenate([pause, pcm, pause]).astype("<i2").tobytes())
        (args.out_dir / ("speech-%d.txt" % k)).write_text(job["text"] + "\n", "utf-8")
        print("speech-%d: %s" % (k, job["text"]))


if __name__ == "__main__":
    main()
