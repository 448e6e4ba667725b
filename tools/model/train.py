#!/usr/bin/python3
"""Trains the acoustic model with CTC on make_dataset.py's synthesised speech or on a corpus
of recorded speech prepared by prepare_corpus.py.

Usage: train.py DATA VOCAB_JSON CHECKPOINT [--size small|large] [--minutes M] [--threads N]
                [--exclude FILE] [--extend M2 [--peak-lr LR]]

DATA is make_dataset.py's folder of shards, or a manifest of prepare_corpus.py (its train.jsonl).
--size names the network (model.SIZES: "large" is the bundled demonstration model's and the one
meant for real speech, "small" a third of its size); a resumed or extended checkpoint keeps the
size it was started with.

--exclude names the held-out sentences (extract_text.py's prose-heldout.txt): utterances that
contain one of them are skipped, so evaluation sentences stay unheard whatever the dataset holds.

Runs for M minutes of training time in total (the learning rate follows warm-up then a cosine
over that time), saves CHECKPOINT every few minutes and at the end, and resumes from CHECKPOINT
when it exists (same time budget, so a resumed run finishes the same schedule; a larger M
given on resuming stretches what is left of the cosine). Shards that
make_dataset.py adds while training runs are picked up at the next pass over the data. Progress
goes to standard output, one line per LOG_EVERY steps.

--extend M2 continues a finished (or unfinished) checkpoint for M2 more minutes on a schedule of
its own: a short warm-up to --peak-lr (default a third of the first run's peak) and a cosine
down from there, so more data or more time can be added to a trained model without starting over.

Augmentation, drawn per utterance: speed perturbation (resampling by 0.9 to 1.1), a little
reverberation (synthetic decaying-noise room responses), coloured noise at 30, 20, 15 or 10 dB
SNR, then the recogniser's own level normalisation (98th-percentile 20 ms peak to 0.15, gain 0.5
to 30) so training audio reaches the model at the level the runner gives it. evaluate.py uses
voices and noise levels that are not in these lists.
"""

import argparse
import json
import math
import random
import time
from pathlib import Path

import numpy as np
import torch
import torch.nn.functional as F
import torchaudio.functional as AF

import model as networks
from model import frames_for
from tokens import Tokens, storage_order

LOG_EVERY = 25
SAVE_EVERY_SECONDS = 180
BATCH_SECONDS = 20.0
PEAK_LR = 3e-3
WARMUP_FRACTION = 0.04
TRAIN_SNRS = [30.0, 20.0, 15.0, 10.0]
SPEEDS = [(10, 9), (20, 19), (20, 21), (10, 11)]  # resampling ratios (orig, new)


def louder(x):
    """The runner's level normalisation (98th-percentile 20 ms frame peak to 0.15)."""
    n = x.numel()
    frames = math.ceil(n / 320)
    padded = F.pad(x.abs(), (0, frames * 320 - n))
    peaks, _ = padded.view(frames, 320).max(dim=1).values.sort()
    p = peaks[min(frames * 98 // 100, frames - 1)].item()
    if p < 0.001:
        return x
    gain = min(max(0.15 / p, 0.5), 30.0)
    return (x * gain).clamp(-1.0, 1.0)


def fft_size(n):
    """A power of two at least n (torch's FFT is slow on sizes with large prime factors)."""
    return 1 << max(0, (n - 1).bit_length())


def coloured_noise(n, colour, rng):
    if colour == "white":
        return torch.randn(n, generator=rng)
    size = fft_size(n)
    spectrum = torch.fft.rfft(torch.randn(size, generator=rng))
    f = torch.arange(spectrum.numel(), dtype=torch.float32).clamp(min=1.0)
    spectrum = spectrum / (f.sqrt() if colour == "pink" else f)
    return torch.fft.irfft(spectrum, size)[:n]


def add_noise(x, snr_db, colour, rng):
    noise = coloured_noise(x.numel(), colour, rng)
    power = x.pow(2).mean().clamp(min=1e-10)
    noise = noise * (power / noise.pow(2).mean().clamp(min=1e-12) / 10 ** (snr_db / 10)).sqrt()
    return x + noise


def reverb(x, rng):
    rt60 = 0.1 + 0.3 * torch.rand(1, generator=rng).item()
    n = int(0.5 * rt60 * 16000)
    t = torch.arange(n, dtype=torch.float32) / 16000
    ir = torch.randn(n, generator=rng) * torch.exp(-6.9 * t / rt60)
    ir[0] = 1.0
    ir = ir / ir.norm()
    size = fft_size(x.numel() + n - 1)
    y = torch.fft.irfft(torch.fft.rfft(x, size) * torch.fft.rfft(ir, size), size)[:x.numel()]
    return y * (x.norm() / y.norm().clamp(min=1e-8))


def augment(x, rng):
    r = random.Random(int(torch.randint(0, 2**31, (1,), generator=rng)))
    if r.random() < 0.3:
        orig, new = r.choice(SPEEDS)
        x = AF.resample(x, orig, new)
    if r.random() < 0.25:
        x = reverb(x, rng)
    if r.random() < 0.75:
        x = add_noise(x, r.choice(TRAIN_SNRS), r.choice(["white", "pink", "brown"]), rng)
    return louder(x)


class Shards:
    """Utterances of make_dataset.py's folder: (shard array, offset, length, text)."""

    def __init__(self, folder, exclude=frozenset()):
        self.folder = folder
        self.exclude = exclude
        self.arrays, self.rows = {}, []
        self.refresh()

    def refresh(self):
        for index in sorted(self.folder.glob("shard-*.jsonl")):
            name = index.stem
            if name in self.arrays or not (self.folder / (name + ".npy")).exists():
                continue
            self.arrays[name] = np.load(self.folder / (name + ".npy"), mmap_mode="r")
            for line in index.read_text("utf-8").splitlines():
                row = json.loads(line)
                if self.excluded(storage_order(row["text"])):
                    continue
                self.rows.append((name, row["offset"], row["length"], row["text"]))

    def excluded(self, text):
        if text in self.exclude:
            return True
        cuts = [i for i, c in enumerate(text) if c == " "]
        return any(text[:i] in self.exclude or text[i + 1:] in self.exclude for i in cuts)

    def audio(self, row):
        name, offset, length, _ = row
        return torch.from_numpy(self.arrays[name][offset:offset + length].astype(np.float32)
                                / 32768.0)


class Manifest(Shards):
    """Utterances of a prepare_corpus.py manifest: one JSON object per line naming its text and
    where its 16 kHz samples lie (an .npy file beside the manifest, offset, length)."""

    def __init__(self, path, exclude=frozenset()):
        self.path = path
        super().__init__(path.parent, exclude)

    def refresh(self):
        if self.rows:
            return
        for line in self.path.read_text("utf-8").splitlines():
            row = json.loads(line)
            if self.excluded(storage_order(row["text"])):
                continue
            if row["audio"] not in self.arrays:
                self.arrays[row["audio"]] = np.load(self.folder / row["audio"], mmap_mode="r")
            self.rows.append((row["audio"], row["offset"], row["length"], row["text"]))
        if not self.rows:
            raise SystemExit("%s lists no utterances" % self.path)


def batches(rows, rng):
    """Batches of similar length holding at most BATCH_SECONDS of audio each, shuffled."""
    order = sorted(range(len(rows)), key=lambda i: rows[i][2] + rng.random() * 8000)
    out, current, longest = [], [], 0
    for i in order:
        longest_if = max(longest, rows[i][2])
        if current and longest_if * (len(current) + 1) > BATCH_SECONDS * 16000:
            out.append(current)
            current, longest_if = [], rows[i][2]
        current.append(i)
        longest = longest_if
    if current:
        out.append(current)
    rng.shuffle(out)
    return out


def collate(shards, rows, ids, tokens, gen):
    waves = [augment(shards.audio(rows[i]), gen) for i in ids]
    lengths = torch.tensor([w.numel() for w in waves])
    audio = torch.zeros(len(waves), int(lengths.max()))
    for j, w in enumerate(waves):
        audio[j, :w.numel()] = w
    labels = [torch.tensor(tokens.encode(rows[i][3]), dtype=torch.long) for i in ids]
    label_lengths = torch.tensor([l.numel() for l in labels])
    return audio, lengths, torch.cat(labels), label_lengths


def set_feature_stats(model, shards, gen):
    """Fixes the front end's mean and scale from the log-mel of a sample of training audio."""
    rows = random.Random(0).sample(shards.rows, min(300, len(shards.rows)))
    feats = []
    with torch.no_grad():
        for row in rows:
            feats.append(model.front(augment(shards.audio(row), gen)[None])[0])
    allf = torch.cat(feats, dim=1)
    model.front.mean.copy_(allf.mean(dim=1, keepdim=True))
    model.front.scale.copy_(1.0 / allf.std(dim=1, keepdim=True).clamp(min=1e-3))


def learning_rate(fraction, peak=PEAK_LR):
    if fraction < WARMUP_FRACTION:
        return peak * fraction / WARMUP_FRACTION
    progress = (fraction - WARMUP_FRACTION) / (1 - WARMUP_FRACTION)
    return peak * (0.02 + 0.98 * 0.5 * (1 + math.cos(math.pi * min(progress, 1.0))))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("data", type=Path)
    parser.add_argument("vocab", type=Path)
    parser.add_argument("checkpoint", type=Path)
    parser.add_argument("--size", choices=sorted(networks.SIZES), default="small")
    parser.add_argument("--minutes", type=float, default=40.0)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--exclude", type=Path)
    parser.add_argument("--extend", type=float, help="minutes more on a schedule of their own")
    parser.add_argument("--peak-lr", type=float, default=PEAK_LR / 3)
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    tokens = Tokens.load(args.vocab)
    exclude = frozenset()
    if args.exclude:
        exclude = frozenset(s for s in args.exclude.read_text("utf-8").split("\n") if s)
    shards = (Manifest if args.data.is_file() else Shards)(args.data, exclude)
    gen = torch.Generator().manual_seed(1)
    saved = torch.load(args.checkpoint) if args.checkpoint.exists() else None
    size = saved.get("size", "small") if saved else args.size
    if saved and saved["classes"] != len(tokens.vocab):
        raise SystemExit("%s was trained for %d classes but %s has %d" % (
            args.checkpoint, saved["classes"], args.vocab, len(tokens.vocab)))
    model = networks.build(len(tokens.vocab), size)
    optimizer = torch.optim.AdamW(model.parameters(), lr=PEAK_LR, weight_decay=1e-2)
    state = {"step": 0, "elapsed": 0.0, "epoch": 0}
    if saved:
        model.load_state_dict(saved["model"])
        optimizer.load_state_dict(saved["optimizer"])
        state = saved["state"]
        print("resumed at step %d, %.1f min trained" % (state["step"], state["elapsed"] / 60))
    else:
        set_feature_stats(model, shards, gen)
    budget = args.minutes * 60
    if args.extend:
        # A new segment from where the checkpoint stands; a resumed extension keeps its segment.
        segment = state.get("segment")
        if segment is None or segment["done"]:
            segment = {"start": state["elapsed"], "length": args.extend * 60,
                       "peak": args.peak_lr, "done": False}
            state["segment"] = segment
            if state.get("batch", 0):  # a fresh pass, so shards added since are all heard
                state["epoch"] += 1
                state["batch"] = 0
        budget = segment["start"] + segment["length"]
    segment = state.get("segment")

    def rate_now():
        if segment is not None and budget > segment["start"]:
            return learning_rate((state["elapsed"] - segment["start"]) / segment["length"],
                                 segment["peak"])
        return learning_rate(state["elapsed"] / budget)

    def save():
        tmp = args.checkpoint.with_suffix(".tmp")
        torch.save({"model": model.state_dict(), "optimizer": optimizer.state_dict(),
                    "state": state, "classes": len(tokens.vocab), "size": size}, tmp)
        tmp.replace(args.checkpoint)

    params = sum(p.numel() for p in model.parameters())
    print("%s model: %d parameters, %d classes, %d utterances" % (
        size, params, len(tokens.vocab), len(shards.rows)), flush=True)
    model.train()
    last_save, loss_sum, audio_sum, count, tick = time.time(), 0.0, 0.0, 0, time.time()
    while state["elapsed"] < budget:
        shards.refresh()
        rng = random.Random(state["epoch"])
        plan = batches(shards.rows, rng)
        skip = state.get("batch", 0)
        for b, ids in enumerate(plan):
            if b < skip:
                continue
            start = time.time()
            audio, lengths, labels, label_lengths = collate(shards, shards.rows, ids, tokens, gen)
            for group in optimizer.param_groups:
                group["lr"] = rate_now()
            logits = model(audio)
            log_probs = logits.log_softmax(-1).transpose(0, 1)
            frames = torch.clamp(frames_for(lengths), max=logits.shape[1])
            loss = F.ctc_loss(log_probs, labels, frames, label_lengths, blank=0,
                              zero_infinity=True)
            optimizer.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(model.parameters(), 5.0)
            optimizer.step()
            state["step"] += 1
            state["batch"] = b + 1
            state["elapsed"] += time.time() - start
            loss_sum += loss.item()
            audio_sum += lengths.sum().item() / 16000
            count += 1
            if state["step"] % LOG_EVERY == 0:
                now = time.time()
                print("step %d epoch %d  loss %.3f  lr %.2e  %.0f audio s/s  %.1f/%.0f min" % (
                    state["step"], state["epoch"], loss_sum / count,
                    optimizer.param_groups[0]["lr"], audio_sum / (now - tick),
                    state["elapsed"] / 60, budget / 60), flush=True)
                loss_sum, audio_sum, count, tick = 0.0, 0.0, 0, now
            if time.time() - last_save > SAVE_EVERY_SECONDS:
                save()
                last_save = time.time()
            if state["elapsed"] >= budget:
                break
        else:
            state["epoch"] += 1
            state["batch"] = 0
    if segment is not None and state["elapsed"] >= budget:
        segment["done"] = True
    save()
    print("done: step %d, %.1f min" % (state["step"], state["elapsed"] / 60), flush=True)


if __name__ == "__main__":
    main()
