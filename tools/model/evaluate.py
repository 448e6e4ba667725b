#!/usr/bin/python3
"""Measures a recogniser's model through ruvelo-cli, on held-out synthesised Burmese speech or on
the held-out recordings of a prepared corpus.

Usage: evaluate.py TEXT_DIR|MANIFEST RESOURCES_DIR CLI [--sentences N] [--work DIR] [--json FILE]

With a manifest of prepare_corpus.py (its test.jsonl or dev.jsonl), N utterances drawn from it
(all of them with --sentences 0) are each written as a 16 kHz recording and transcribed as they
were recorded (condition "recorded"); the rest of this description is about synthesised speech.

Sentences come from extract_text.py's prose-heldout.txt: no training sentence and no counted
syllable pair comes from them. They are spoken with espeak-ng voices that training never used
(make_dataset.HELDOUT_VOICES) and heard under conditions training did not use: clean, white
noise at 25 dB SNR and pink noise at 12 dB SNR (training used 30, 20, 15 and 10 dB). Each
recording (a few sentences of one voice joined by 0.4 s pauses, at most about 12 s, so that one
program start serves several sentences) is transcribed by `ruvelo-cli transcribe --resources
RESOURCES_DIR` twice, with the beam decoder and the syllable pairs, and with --greedy.

Reported: character error rate (spaces ignored: the model writes none) and syllable error rate
(syllables cut by the decoder's rule), each as total edits / total reference length; the model's
size; its load time (a 0.4 s recording, which the recogniser does not run, so the time is start-up
and loading); and the real-time factor of transcription (time beyond the load time / audio time).
"""

import argparse
import json
import random
import subprocess
import time
import wave
from pathlib import Path

import numpy as np
import torch

from make_dataset import HELDOUT_VOICES
from synth import speak_all
from tokens import storage_order, syllables
from train import add_noise

MAX_RECORDING = 12.0  # seconds
CONDITIONS = [("clean", None, None), ("white 25 dB", 25.0, "white"), ("pink 12 dB", 12.0, "pink")]


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        prev, row[0] = row[0], i
        for j, y in enumerate(b, 1):
            prev, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, prev + (x != y))
    return row[len(b)]


def units(text):
    text = storage_order(text).replace(" ", "")
    return list(text), syllables(text)


def write_wav(path, samples):
    pcm = np.clip(np.round(samples * 32767), -32768, 32767).astype("<i2")
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(16000)
        w.writeframes(pcm.tobytes())


def transcribe(cli, resources, path, greedy):
    command = [cli, "transcribe", "--resources", str(resources)] + (["--greedy"] if greedy else [])
    start = time.perf_counter()
    result = subprocess.run(command + [str(path)], capture_output=True, text=True, check=True)
    return result.stdout.strip(), time.perf_counter() - start


def manifest_rows(manifest, count, seed):
    """The utterances of a prepare_corpus.py manifest to measure: `count` of them drawn by
    `seed`, or all of them when count is 0 or more than there are."""
    rows = [json.loads(l) for l in manifest.read_text("utf-8").splitlines()]
    if count and count < len(rows):
        rows = random.Random(seed).sample(rows, count)
    if not rows:
        raise SystemExit("%s lists no utterances" % manifest)
    return rows


def manifest_items(manifest, work, count, seed, rows=None):
    """One recording per utterance of a prepare_corpus.py manifest (of `rows` when given)."""
    if rows is None:
        rows = manifest_rows(manifest, count, seed)
    arrays, items = {}, []
    for row in rows:
        if row["audio"] not in arrays:
            arrays[row["audio"]] = np.load(manifest.parent / row["audio"], mmap_mode="r")
        pcm = arrays[row["audio"]][row["offset"]:row["offset"] + row["length"]]
        path = work / ("utt-%04d.wav" % len(items))
        write_wav(path, pcm.astype(np.float32) / 32768.0)
        items.append({"text": row["text"], "voice": row["corpus"], "condition": "recorded",
                      "path": path, "seconds": row["length"] / 16000})
    return items


def synthetic_items(args, rng, gen):
    """Held-out sentences spoken by held-out voices, each recording in every condition."""
    sentences = pick_sentences(args.text_dir, args.sentences, args.seed)
    jobs = [{"text": s, "voice": HELDOUT_VOICES[i % len(HELDOUT_VOICES)],
             "rate": rng.randint(140, 210), "pitch": rng.randint(35, 65), "range": 50}
            for i, s in enumerate(sentences)]
    groups = {}  # voice -> list of recordings, each a list of (text, samples)
    for job, pcm in zip(jobs, speak_all(jobs)):
        if pcm is None:
            continue
        recordings = groups.setdefault(job["voice"], [[]])
        if sum(len(p) for _, p in recordings[-1]) + len(pcm) > MAX_RECORDING * 16000:
            recordings.append([])
        recordings[-1].append((job["text"], pcm))
    pause = np.zeros(int(0.4 * 16000), dtype=np.int16)
    items = []
    for voice, recordings in groups.items():
        parts = [r for r in recordings if r]
        for part in parts:
            text = " ".join(t for t, _ in part)
            pcm = np.concatenate([x for _, p in part for x in (pause, p)] + [pause])
            clean = torch.from_numpy(pcm.astype(np.float32) / 32768.0)
            for name, snr, colour in CONDITIONS:
                audio = clean if snr is None else add_noise(clean, snr, colour, gen)
                path = args.work / ("rec-%03d-%s.wav" % (len(items), name.split()[0]))
                write_wav(path, audio.clamp(-1, 1).numpy())
                items.append({"text": text, "voice": voice, "condition": name, "path": path,
                              "seconds": clean.numel() / 16000})
    return items


def score(items, cli, resources, load=0.0):
    """Transcribes every item with beam search and greedily; returns the edit totals per
    (condition or "all", "greedy" or "beam") as [character edits, characters, syllable edits,
    syllables], the beam search's running time beyond `load` per recording, and the audio time.
    train.py measures its checkpoints on dev through this same function."""
    totals = {}
    run_time, audio_time = 0.0, 0.0
    for item in items:
        ref_chars, ref_syls = units(item["text"])
        for mode in ("greedy", "beam"):
            text, seconds = transcribe(cli, resources, item["path"], mode == "greedy")
            hyp_chars, hyp_syls = units(text)
            item[mode] = text
            for key in (item["condition"], "all"):
                t = totals.setdefault((key, mode), [0, 0, 0, 0])
                t[0] += edit_distance(ref_chars, hyp_chars)
                t[1] += len(ref_chars)
                t[2] += edit_distance(ref_syls, hyp_syls)
                t[3] += len(ref_syls)
            if mode == "beam":
                run_time += max(seconds - load, 0.0)
                audio_time += item["seconds"]
    return totals, run_time, audio_time


def pick_sentences(text_dir, count, seed):
    lines = [s for s in (text_dir / "prose-heldout.txt").read_text("utf-8").split("\n") if s]
    lines = [s for s in lines if 3 <= len(syllables(s.replace(" ", ""))) <= 30]
    return random.Random(seed).sample(lines, min(count, len(lines)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("text_dir", type=Path)
    parser.add_argument("resources", type=Path)
    parser.add_argument("cli")
    parser.add_argument("--sentences", type=int, default=40)
    parser.add_argument("--work", type=Path, default=Path("/var/tmp/ruvelo-eval"))
    parser.add_argument("--json", type=Path)
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()
    args.work.mkdir(parents=True, exist_ok=True)
    rng = random.Random(args.seed)
    gen = torch.Generator().manual_seed(args.seed)

    if args.text_dir.is_file():
        items = manifest_items(args.text_dir, args.work, args.sentences, args.seed)
        conditions = ["recorded"]
    else:
        items = synthetic_items(args, rng, gen)
        conditions = [c[0] for c in CONDITIONS]

    short = args.work / "short.wav"
    write_wav(short, np.zeros(6400, dtype=np.float32))
    load_times = sorted(transcribe(args.cli, args.resources, short, False)[1] for _ in range(5))
    load = load_times[len(load_times) // 2]

    totals, run_time, audio_time = score(items, args.cli, args.resources, load)

    model = args.resources / "MyanmarASR.mlmodelc" / "model.pt"
    params = sum(p.numel() for p in torch.jit.load(str(model)).parameters())
    print("held-out recordings: %d per condition (%.0f s of audio in all), voices %s" % (
        len(items) // len(conditions), audio_time,
        ", ".join(sorted({item["voice"] for item in items}))))
    print("%-12s %10s %10s %10s %10s" % ("condition", "CER greedy", "CER beam", "SER greedy",
                                          "SER beam"))
    report = {"conditions": {}}
    for name in conditions + ["all"]:
        g, b = totals[(name, "greedy")], totals[(name, "beam")]
        row = {"cer_greedy": g[0] / g[1], "cer_beam": b[0] / b[1], "ser_greedy": g[2] / g[3],
               "ser_beam": b[2] / b[3]}
        report["conditions"][name] = row
        print("%-12s %9.1f%% %9.1f%% %9.1f%% %9.1f%%" % (
            name, 100 * row["cer_greedy"], 100 * row["cer_beam"], 100 * row["ser_greedy"],
            100 * row["ser_beam"]))
    report.update(model_bytes=model.stat().st_size, parameters=params, load_seconds=load,
                  rtf_beam=run_time / audio_time)
    print("model: %.2f MB, %d parameters; load (process start + model): %.2f s; "
          "real-time factor of transcribe with beam search, after loading: %.3f" % (
              model.stat().st_size / 1e6, params, load, run_time / audio_time))
    if args.json:
        report["examples"] = [{k: str(v) for k, v in item.items()} for item in items[:12]]
        args.json.write_text(json.dumps(report, ensure_ascii=False, indent=1) + "\n", "utf-8")


if __name__ == "__main__":
    main()
