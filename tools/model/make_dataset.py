#!/usr/bin/python3
"""Synthesises the training speech: every training sentence in several espeak-ng voice variants,
speeds and pitches, stored as 16-bit shards plus a JSON-lines index.

Usage: make_dataset.py TEXT_DIR OUT_DIR [--copies N] [--workers N] [--seed S]

TEXT_DIR is extract_text.py's output (prose-train.txt). About one utterance in six joins two
sentences, so that the model also hears longer stretches of speech. The voices listed in
HELDOUT_VOICES are never used here; evaluate.py speaks its sentences with them.
"""

import argparse
import json
from multiprocessing.pool import ThreadPool
import random
from pathlib import Path

import numpy as np

TRAIN_VOICES = ["my", "my+m1", "my+m2", "my+m4", "my+m5", "my+m6", "my+m7", "my+f1", "my+f3",
                "my+f5"]
HELDOUT_VOICES = ["my+m3", "my+f2", "my+f4"]
SHARD_UTTERANCES = 2000


def plan(sentences, copies, seed):
    rng = random.Random(seed)
    jobs = []
    for copy in range(copies):
        for i, text in enumerate(sentences):
            if rng.random() < 0.17:
                text = text + " " + sentences[rng.randrange(len(sentences))]
            jobs.append({"text": text, "voice": rng.choice(TRAIN_VOICES),
                         "rate": rng.randint(120, 230), "pitch": rng.randint(25, 75),
                         "range": rng.randint(30, 80)})
    rng.shuffle(jobs)
    return jobs


def make_shard(args):
    out, index, jobs = args
    from synth import speak_all  # espeak-ng in a child process that may abort on odd text
    audio, rows, offset = [], [], 0
    for job, pcm in zip(jobs, speak_all(jobs)):
        if pcm is None or len(pcm) == 0:
            continue
        audio.append(pcm)
        rows.append(dict(job, shard=index, offset=offset, length=len(pcm)))
        offset += len(pcm)
    np.save(out / ("shard-%04d.npy" % index), np.concatenate(audio))
    with open(out / ("shard-%04d.jsonl" % index), "w", encoding="utf-8") as f:
        for row in rows:
            f.write(json.dumps(row, ensure_ascii=False) + "\n")
    return index, offset / 16000.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("text_dir", type=Path)
    parser.add_argument("out_dir", type=Path)
    parser.add_argument("--copies", type=int, default=2)
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    sentences = [s for s in (args.text_dir / "prose-train.txt").read_text("utf-8").split("\n") if s]
    jobs = plan(sentences, args.copies, args.seed)
    args.out_dir.mkdir(parents=True, exist_ok=True)
    shards = [(args.out_dir, i, jobs[s:s + SHARD_UTTERANCES])
              for i, s in enumerate(range(0, len(jobs), SHARD_UTTERANCES))]
    todo = [s for s in shards if not (args.out_dir / ("shard-%04d.jsonl" % s[1])).exists()]
    print("%d utterances in %d shards, %d to make" % (len(jobs), len(shards), len(todo)), flush=True)
    total = 0.0
    with ThreadPool(args.workers) as pool:
        for index, seconds in pool.imap_unordered(make_shard, todo):
            total += seconds
            print("shard %d: %.0f s of audio (%.0f s so far)" % (index, seconds, total), flush=True)


if __name__ == "__main__":
    main()
