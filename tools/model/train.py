#!/usr/bin/python3
"""Trains the acoustic model with CTC on make_dataset.py's synthesised speech or on a corpus
of recorded speech prepared by prepare_corpus.py, on the CPU or on GPUs, in one process or in
several (on one machine or several) through torchrun.

Usage: train.py DATA VOCAB_JSON CHECKPOINT [--size small|large|xlarge] [--minutes M | --steps N]
                [--threads N] [--exclude FILE] [--extend X [--peak-lr LR]] [--lr LR] [--seed S]
                [--device auto|cpu|cuda] [--precision auto|fp32|fp16|bf16]
                [--batch-seconds S] [--workers N]
                [--init-from CHECKPOINT_OR_MODEL_FOLDER [--init-vocab VOCAB_JSON]]
                [--freeze-front MINUTES [--freeze-blocks K]]
                [--spec-augment] [--speed-perturb] [--noise-dir DIR [--noise-snr LO,HI]]
                [--dev DEV_JSONL [--eval-minutes M] [--dev-utterances N] [--cli RUVELO_CLI]
                 [--pairs PAIRS_TSV]] [--log-every N]

DATA is make_dataset.py's folder of shards, or a manifest of prepare_corpus.py (its train.jsonl).
--size names the network (model.SIZES: "large" is the bundled demonstration model's, "small" a
third of its size, "xlarge" the one meant for real speech); a resumed or extended checkpoint
keeps the size it was started with.

--exclude names the held-out sentences (extract_text.py's prose-heldout.txt): utterances that
contain one of them are skipped, so evaluation sentences stay unheard whatever the dataset holds.

Schedule. Runs for M minutes of training time in total (the learning rate follows warm-up to
--lr then a cosine over that time), or for N optimizer steps with --steps (the same curve over
steps), saves CHECKPOINT every few minutes and at the end, and resumes from CHECKPOINT when it
exists (same budget, so a resumed run finishes the same schedule; a larger M or N given on
resuming stretches what is left of the cosine). Shards that make_dataset.py adds while training
runs are picked up at the next pass over the data. Progress goes to standard output, one line
per --log-every steps (default 25). --seed (default 1) fixes the initial weights, the dropout
and the augmentation: one process on one CPU gives the same network for the same seed, data and
step count.

--extend X continues a finished (or unfinished) checkpoint for X more minutes (steps, for a run
counted in steps) on a schedule of its own: a short warm-up to --peak-lr (default a third of the
first run's peak) and a cosine down from there, so more data or more time can be added to a
trained model without starting over.

Devices and processes. --device auto takes the GPU when PyTorch sees one. --precision auto
trains with mixed precision on a GPU (float16 autocast with gradient scaling; bf16 uses no
scaling) and in float32 on the CPU; the fixed front end and the loss always run in float32.
Started by torchrun (for example `torchrun --nproc_per_node 4 train.py ...`, or with --nnodes
and a rendezvous address on several machines), every process trains a replica under
DistributedDataParallel (NCCL between GPUs, gloo between CPU processes): each pass's batches
are dealt out in turn, so process r of N reads batches r, r + N, ... of the manifest's shuffled
plan, and one optimizer step takes N batches. Only process 0 writes CHECKPOINT. On resuming,
the first process of each machine looks for it, and the copy that has gone furthest is sent to
all, so the machines need no shared folder for it even when torchrun's rendezvous puts process
0 on another machine than last time (the data must be at the same path on every machine). --steps counts optimizer steps, so N processes
hear N times the audio per step; minutes are the slowest process's training time. The number
of processes may change between runs of one checkpoint. --batch-seconds sets the audio per
batch (default 20; raise it for GPUs), --workers prepares batches in that many background
processes (default 0: in the training process, as before; each batch then has an augmentation
seed of its own).

Fine-tuning. --init-from starts a new checkpoint from an earlier one or from an exported model
folder (input-method/resources for the bundled model, or its MyanmarASR.mlmodelc) instead of
from random weights: the network size comes from the source, every layer is copied, and the
output classes are matched by their text, so a class both vocabularies have keeps its row and a
class new to VOCAB_JSON starts fresh. A checkpoint from before checkpoints named their classes
needs --init-vocab. --freeze-front M keeps the subsampling convolution and the first K residual
blocks (--freeze-blocks, default half of them) unchanged for the first M minutes, so that the
fresh output rows settle before the whole network moves. A CHECKPOINT that already exists is
resumed and --init-from is not used again.

Augmentation, drawn per utterance: speed perturbation (resampling by 0.9 to 1.1), a little
reverberation (synthetic decaying-noise room responses), coloured noise at 30, 20, 15 or 10 dB
SNR, then the recogniser's own level normalisation (98th-percentile 20 ms peak to 0.15, gain 0.5
to 30) so training audio reaches the model at the level the runner gives it. evaluate.py uses
voices and noise levels that are not in these lists. For recorded speech, off unless asked for:
--speed-perturb hears every utterance at speed 0.9, 1 or 1.1 instead; --noise-dir takes the
noise of half the noisy utterances from the recordings in DIR (any WAV, FLAC, OGG or MP3 below
it) at an SNR drawn from --noise-snr (default 5,20 dB); --spec-augment masks two bands of up to
15 of the 80 mel bands and one stretch of up to 0.4 s (at most a tenth of the utterance) per
2 s of audio in the log-mel features.

Checkpoint selection. With --dev (prepare_corpus.py's dev.jsonl) the model is exported every
--eval-minutes (default 15) of training time and at the end, and --dev-utterances of dev (default
100, 0 for all; the same draw each time) are transcribed with ruvelo-cli greedily and with beam
search, through evaluate.py's own scoring (the processes share the utterances; the time it takes,
about two ruvelo-cli starts per utterance, is not counted as training time). A model with
fewer beam-search syllable errors than any before is kept beside CHECKPOINT as its ".best"
sibling (model.ckpt -> model.best.ckpt). --cli defaults to ruvelo-cli as export_model.py finds
it; --pairs (default the bundled syllable_pairs.tsv) is the beam search's syllable pair file.
"""

import argparse
import contextlib
import json
import math
import os
import random
import shutil
import sys
import tempfile
import time
from pathlib import Path

import numpy as np
import torch
import torch.distributed as dist
import torch.nn.functional as F
import torchaudio.functional as AF

import model as networks
from model import HOP, N_MELS, SAMPLE_RATE, frames_for
from tokens import Tokens, storage_order

LOG_EVERY = 25
SAVE_EVERY_SECONDS = 180
BATCH_SECONDS = 20.0
PEAK_LR = 3e-3
WARMUP_FRACTION = 0.04
TRAIN_SNRS = [30.0, 20.0, 15.0, 10.0]
SPEEDS = [(10, 9), (20, 19), (20, 21), (10, 11)]  # resampling ratios (orig, new)

# Augmentation for recorded speech, off unless asked for.
PERTURBED_SPEEDS = [(9, 10), None, (11, 10)]  # speed 0.9, 1 (unchanged) and 1.1
RECORDED_NOISE_SHARE = 0.5  # of the utterances that get noise, with --noise-dir
NOISE_SNR = (5.0, 20.0)
FREQ_MASKS = 2
FREQ_MASK_BANDS = 15  # widest frequency mask, of N_MELS bands
TIME_MASK_EVERY = 100  # log-mel frames (2 s) per time mask, at least one per utterance
TIME_MASK_FRAMES = 20  # widest time mask (0.4 s), and at most a tenth of the utterance
NOISE_SUFFIXES = {".wav", ".flac", ".ogg", ".mp3"}

EVAL_MINUTES = 15.0
DEV_UTTERANCES = 100
FREEZE_SHARE = 0.5  # of the residual blocks that --freeze-front holds, unless --freeze-blocks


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


def mix_noise(x, noise, snr_db):
    """x plus noise scaled to snr_db below x's power."""
    power = x.pow(2).mean().clamp(min=1e-10)
    noise = noise * (power / noise.pow(2).mean().clamp(min=1e-12) / 10 ** (snr_db / 10)).sqrt()
    return x + noise


def add_noise(x, snr_db, colour, rng):
    return mix_noise(x, coloured_noise(x.numel(), colour, rng), snr_db)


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


class NoiseFolder:
    """Noise recordings (WAV, FLAC, OGG or MP3 anywhere below a folder), read a piece at a time.
    Files that cannot be read are reported on standard error and left out."""

    def __init__(self, folder):
        import soundfile
        self.soundfile = soundfile
        if not folder.is_dir():
            raise SystemExit("--noise-dir %s: no such folder" % folder)
        self.files = []  # (path, sample rate, frames)
        for path in sorted(folder.rglob("*")):
            if path.suffix.lower() not in NOISE_SUFFIXES or not path.is_file():
                continue
            try:
                info = soundfile.info(str(path))
            except Exception as error:  # libsndfile's message names what is wrong
                print("skipped %s: %s" % (path, str(error).strip()), file=sys.stderr)
                continue
            if info.frames < info.samplerate // 10:
                print("skipped %s: shorter than 0.1 s" % path, file=sys.stderr)
                continue
            self.files.append((path, info.samplerate, info.frames))
        if not self.files:
            raise SystemExit("--noise-dir %s holds no readable noise recording (WAV, FLAC, OGG "
                             "or MP3)" % folder)
        self.weights = [frames / rate for _, rate, frames in self.files]

    def piece(self, n, r):
        """n samples at 16 kHz from a recording chosen by r (a random.Random), longer
        recordings more often; a short recording is repeated. None when reading fails."""
        path, rate, frames = r.choices(self.files, weights=self.weights)[0]
        want = min(math.ceil(n * rate / SAMPLE_RATE) + 1, frames)
        start = r.randrange(frames - want + 1)
        try:
            data, _ = self.soundfile.read(str(path), start=start, frames=want, dtype="float32",
                                          always_2d=True)
        except Exception as error:
            print("noise recording %s: %s" % (path, str(error).strip()), file=sys.stderr)
            return None
        x = torch.from_numpy(data.mean(axis=1))
        if rate != SAMPLE_RATE:
            x = AF.resample(x, rate, SAMPLE_RATE)
        if x.numel() == 0:
            return None
        return x.repeat(math.ceil(n / x.numel()))[:n]


class Augmentation:
    """The augmentation for recorded speech that train.py adds when asked; all off by default,
    which leaves the default augmentation exactly as it is."""

    def __init__(self, speed_perturb=False, noise=None, snr=NOISE_SNR, spec_augment=False):
        self.speed_perturb = speed_perturb
        self.noise = noise
        self.snr = snr
        self.spec_augment = spec_augment


def augment(x, rng, extra=None):
    r = random.Random(int(torch.randint(0, 2**31, (1,), generator=rng)))
    if extra is not None and extra.speed_perturb:
        speed = r.choice(PERTURBED_SPEEDS)
        if speed is not None:
            x = AF.resample(x, *speed)
    elif r.random() < 0.3:
        orig, new = r.choice(SPEEDS)
        x = AF.resample(x, orig, new)
    if r.random() < 0.25:
        x = reverb(x, rng)
    if r.random() < 0.75:
        noise = None
        if extra is not None and extra.noise is not None and r.random() < RECORDED_NOISE_SHARE:
            noise = extra.noise.piece(x.numel(), r)
        if noise is not None:
            x = mix_noise(x, noise, r.uniform(*extra.snr))
        else:
            x = add_noise(x, r.choice(TRAIN_SNRS), r.choice(["white", "pink", "brown"]), rng)
    return louder(x)


def spec_masks(mel_lengths, frames, gen):
    """SpecAugment's masks for a batch whose log-mel has `frames` frames, utterance i the first
    mel_lengths[i] of them: FREQ_MASKS bands of up to FREQ_MASK_BANDS mel bands, and one stretch
    of up to TIME_MASK_FRAMES frames (at most a tenth of the utterance) per TIME_MASK_EVERY
    frames, at least one, all inside the utterance's own frames. True where the features are
    replaced by their mean (0 after the front end's normalisation). Drawn from gen."""
    def draw(high):  # uniform in 0..high
        return int(torch.randint(0, high + 1, (1,), generator=gen))

    masks = torch.zeros(len(mel_lengths), N_MELS, frames, dtype=torch.bool)
    for i, length in enumerate(int(n) for n in mel_lengths):
        for _ in range(FREQ_MASKS):
            width = draw(FREQ_MASK_BANDS)
            low = draw(N_MELS - width)
            masks[i, low:low + width, :length] = True
        widest = min(TIME_MASK_FRAMES, length // 10)
        for _ in range(max(1, length // TIME_MASK_EVERY)):
            width = draw(widest)
            start = draw(length - width)
            masks[i, :, start:start + width] = True
    return masks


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


def batches(rows, rng, batch_seconds=BATCH_SECONDS):
    """Batches of similar length holding at most batch_seconds of audio each, shuffled."""
    order = sorted(range(len(rows)), key=lambda i: rows[i][2] + rng.random() * 8000)
    out, current, longest = [], [], 0
    for i in order:
        longest_if = max(longest, rows[i][2])
        if current and longest_if * (len(current) + 1) > batch_seconds * 16000:
            out.append(current)
            current, longest_if = [], rows[i][2]
        current.append(i)
        longest = longest_if
    if current:
        out.append(current)
    rng.shuffle(out)
    return out


def collate(shards, rows, ids, tokens, gen, extra=None):
    """A batch: padded audio, lengths, labels, label lengths, and SpecAugment's masks (None
    unless extra asks for them)."""
    waves = [augment(shards.audio(rows[i]), gen, extra) for i in ids]
    lengths = torch.tensor([w.numel() for w in waves])
    audio = torch.zeros(len(waves), int(lengths.max()))
    for j, w in enumerate(waves):
        audio[j, :w.numel()] = w
    labels = [torch.tensor(tokens.encode(rows[i][3]), dtype=torch.long) for i in ids]
    label_lengths = torch.tensor([l.numel() for l in labels])
    masks = None
    if extra is not None and extra.spec_augment:
        masks = spec_masks(lengths // HOP + 1, audio.shape[1] // HOP + 1, gen)
    return audio, lengths, torch.cat(labels), label_lengths, masks


class PlannedBatches(torch.utils.data.Dataset):
    """The batches of one pass for --workers: batch k is augmented from a seed of its own, so
    the batches do not depend on which worker makes them."""

    def __init__(self, shards, rows, plan, tokens, extra, seeds):
        self.shards, self.rows, self.plan = shards, rows, plan
        self.tokens, self.extra, self.seeds = tokens, extra, seeds

    def __len__(self):
        return len(self.plan)

    def __getitem__(self, k):
        gen = torch.Generator().manual_seed(self.seeds[k])
        return collate(self.shards, self.rows, self.plan[k], self.tokens, gen, self.extra)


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


def pick_device(name, local_rank=0):
    """The torch.device --device names ("auto": the GPU when PyTorch sees one); with several
    processes on a machine, process LOCAL_RANK takes GPU LOCAL_RANK."""
    if name == "auto":
        name = "cuda" if torch.cuda.is_available() else "cpu"
    if name == "cpu":
        return torch.device("cpu")
    if not torch.cuda.is_available():
        raise SystemExit("--device cuda: PyTorch sees no GPU here (this python3-torch build may "
                         "lack CUDA); use --device cpu")
    if local_rank >= torch.cuda.device_count():
        raise SystemExit("process %d of this machine has no GPU of its own (%d GPUs): start at "
                         "most one process per GPU" % (local_rank, torch.cuda.device_count()))
    return torch.device("cuda", local_rank)


def pick_precision(name, device):
    """The autocast type for --precision on device, None for plain float32."""
    if name == "auto":
        return torch.float16 if device.type == "cuda" else None
    if name == "fp32":
        return None
    if name == "fp16":
        if device.type != "cuda":
            raise SystemExit("--precision fp16 needs a GPU; on the CPU, mixed precision is "
                             "--precision bf16")
        return torch.float16
    if device.type == "cuda" and not torch.cuda.is_bf16_supported():
        raise SystemExit("--precision bf16: this GPU has no bfloat16; use fp16")
    return torch.bfloat16


def grad_scaler(enabled):
    """Gradient scaling for float16 autocast (a pass-through when not enabled)."""
    if hasattr(torch.amp, "GradScaler"):  # PyTorch 2.3 and later
        return torch.amp.GradScaler("cuda", enabled=enabled)
    return torch.cuda.amp.GradScaler(enabled=enabled)


class TrainingForward(torch.nn.Module):
    """The network as it is trained: the fixed front end in float32, SpecAugment's masks on its
    features when given, the rest under autocast when `precision` names a type. Logits come out
    in float32. Without masks and precision it computes exactly what the network's forward does."""

    def __init__(self, net, precision=None):
        super().__init__()
        self.net = net
        self.precision = precision

    def forward(self, audio, masks=None):
        feats = self.net.front(audio)
        if masks is not None:
            feats = feats.masked_fill(masks, 0.0)
        mixed = contextlib.nullcontext()
        if self.precision is not None:
            mixed = torch.autocast(audio.device.type, dtype=self.precision)
        with mixed:
            logits = self.net.out(self.net.blocks(self.net.subsample(feats)))
        return logits.transpose(1, 2).float()


def ctc_loss(logits, lengths, labels, label_lengths):
    log_probs = logits.log_softmax(-1).transpose(0, 1)
    frames = torch.clamp(frames_for(lengths), max=logits.shape[1])
    return F.ctc_loss(log_probs, labels, frames, label_lengths, blank=0, zero_infinity=True)


class Group:
    """This process's place among torchrun's processes (one process alone without torchrun)."""

    def __init__(self):
        self.world = int(os.environ.get("WORLD_SIZE", "1"))
        self.rank = int(os.environ.get("RANK", "0"))
        self.local_rank = int(os.environ.get("LOCAL_RANK", "0"))
        self.device = None

    def start(self, device):
        self.device = device
        if self.world > 1:
            if device.type == "cuda":
                torch.cuda.set_device(device)
            dist.init_process_group("nccl" if device.type == "cuda" else "gloo")

    def backend(self):
        return dist.get_backend() if self.world > 1 else None

    def reduce(self, values, op=None):
        """values summed (or reduced by op) over the processes."""
        if self.world == 1:
            return list(values)
        t = torch.tensor(values, dtype=torch.float64, device=self.device)
        dist.all_reduce(t, op=op or dist.ReduceOp.SUM)
        return t.tolist()

    def same_buffers(self, net):
        """Process 0's batch-norm statistics in every replica (DistributedDataParallel sends
        them at the start of each forward, so after a step each replica holds its own)."""
        if self.world > 1:
            for buffer in net.buffers():
                dist.broadcast(buffer, src=0)

    def share(self, obj, src=0):
        """Process src's obj, in every process."""
        if self.world == 1:
            return obj
        box = [obj]
        dist.broadcast_object_list(box, src=src)
        return box[0]

    def furthest(self, step):
        """The lowest rank of the processes that give the highest step (-1 for none)."""
        if self.world == 1:
            return 0
        steps = [None] * self.world
        dist.all_gather_object(steps, step)
        return max(range(self.world), key=lambda r: (steps[r], -r))

    def stop(self):
        if self.world > 1:
            dist.barrier()
            dist.destroy_process_group()


def read_checkpoint(path):
    try:
        saved = torch.load(path, map_location="cpu")
    except Exception as error:
        raise SystemExit("%s cannot be read as a train.py checkpoint: %s" % (path, error))
    if not isinstance(saved, dict) or not {"model", "classes"} <= saved.keys():
        raise SystemExit("%s is not a train.py checkpoint" % path)
    return saved


def read_vocab(path):
    try:
        vocab = json.loads(Path(path).read_text("utf-8"))
    except (OSError, ValueError) as error:
        raise SystemExit("%s: %s" % (path, error))
    if not isinstance(vocab, list) or not vocab:
        raise SystemExit("%s: a vocabulary is a JSON array (element i the text of class i)" % path)
    return vocab


def load_source(path, vocab_path=None):
    """The weights, class texts and SIZES name of an earlier model for --init-from: a train.py
    checkpoint, or a model folder as export_model.py writes it (the folder holding vocab.json and
    MyanmarASR.mlmodelc, or the MyanmarASR.mlmodelc folder itself)."""
    vocab = None
    if path.is_dir():
        folder = path.parent if path.name.endswith(".mlmodelc") else path
        model_file = folder / "MyanmarASR.mlmodelc" / "model.pt"
        if not model_file.is_file():
            raise SystemExit("--init-from %s: no MyanmarASR.mlmodelc/model.pt there" % path)
        try:
            module = torch.jit.load(str(model_file), map_location="cpu")
        except Exception as error:
            raise SystemExit("--init-from %s: not a TorchScript model: %s" % (model_file, error))
        state = {k[len("model."):]: v for k, v in module.state_dict().items()
                 if k.startswith("model.")}
        size = networks.size_of(state)
        if size is None:
            raise SystemExit("--init-from %s: the network is none of model.py's sizes (%s); only "
                             "models exported from train.py's checkpoints can be fine-tuned"
                             % (model_file, ", ".join(networks.SIZES)))
        vocab_path = vocab_path or folder / "vocab.json"
    elif path.is_file():
        saved = read_checkpoint(path)
        state, size, vocab = saved["model"], saved.get("size", "small"), saved.get("vocab")
        if size not in networks.SIZES:
            raise SystemExit("--init-from %s: unknown network size %r" % (path, size))
    else:
        raise SystemExit("--init-from %s: no such file or folder" % path)
    if vocab_path is not None:
        vocab = read_vocab(vocab_path)
    if vocab is None:
        raise SystemExit("--init-from %s does not name its classes: give its vocab.json with "
                         "--init-vocab" % path)
    if "out.weight" not in state or state["out.weight"].shape[0] != len(vocab):
        raise SystemExit("--init-from %s: its output layer and its vocabulary (%d entries) "
                         "disagree" % (path, len(vocab)))
    return state, vocab, size


def transfer(net, state, source_vocab, vocab):
    """Copies an earlier network of the same size into net. Output classes are matched by their
    text: a class of `vocab` that source_vocab also has takes that class's row of the output
    layer (class 0, the blank, always class 0's), any other keeps net's fresh row. Returns the
    numbers of shared and of new classes."""
    own = net.state_dict()
    body = {k for k in own if not k.startswith("out.")}
    if body != {k for k in state if not k.startswith("out.")}:
        raise SystemExit("--init-from: the earlier network's layers differ from this one's")
    where = {}
    for j, text in enumerate(source_vocab):
        if j > 0 and isinstance(text, str):
            where.setdefault(text, j)
    shared = 0
    with torch.no_grad():
        for name in body:
            if own[name].shape != state[name].shape:
                raise SystemExit("--init-from: layer %s is %s there but %s here" % (
                    name, list(state[name].shape), list(own[name].shape)))
            own[name].copy_(state[name])
        for i, text in enumerate(vocab):
            j = 0 if i == 0 else where.get(text) if isinstance(text, str) else None
            if j is None:
                continue
            own["out.weight"][i] = state["out.weight"][j]
            own["out.bias"][i] = state["out.bias"][j]
            shared += 1
    return shared, len(vocab) - shared


def front_layers(net, blocks):
    """The layers --freeze-front holds: the subsampling convolution and the first `blocks`
    residual blocks."""
    return [net.subsample] + list(net.blocks[:blocks])


class DevEvaluation:
    """Syllable errors on dev through evaluate.py's scoring: each process exports the model and
    transcribes its share of the utterances with ruvelo-cli; the counts are summed."""

    def __init__(self, manifest, count, seed, cli, vocab_path, pairs, group):
        import evaluate  # imports this module too, so not at the top
        self.evaluate = evaluate
        self.cli, self.vocab_path, self.pairs, self.group = cli, vocab_path, pairs, group
        rows = evaluate.manifest_rows(manifest, count, seed)
        self.total = len(rows)
        self.work = Path(tempfile.mkdtemp(prefix="ruvelo-dev-"))
        self.items = evaluate.manifest_items(manifest, self.work, 0, seed,
                                             rows[group.rank::group.world])

    def run(self, net, size, classes):
        """{"ser_greedy", "ser_beam", "cer_greedy", "cer_beam"}, or None when a process could
        not transcribe (said on standard error)."""
        figures, failed = [0.0] * 8, 0.0
        self.group.same_buffers(net)  # every process measures the network process 0 saves
        if self.items:
            folder = self.work / "model"
            try:
                exported = networks.build(classes, size)
                exported.load_state_dict({k: v.cpu() for k, v in net.state_dict().items()})
                import export_model
                export_model.save(exported, self.vocab_path, classes, folder, verify=False)
                if self.pairs is not None:
                    shutil.copyfile(self.pairs, folder / "syllable_pairs.tsv")
                totals, _, _ = self.evaluate.score(self.items, self.cli, folder)
                figures = totals[("all", "greedy")] + totals[("all", "beam")]
            except Exception as error:  # a failed ruvelo-cli run must not end the training
                detail = getattr(error, "stderr", "") or ""
                print("dev evaluation failed in process %d: %s %s" % (
                    self.group.rank, error, detail.strip()), file=sys.stderr, flush=True)
                failed = 1.0
        *figures, failed = self.group.reduce(figures + [failed])
        if failed:
            return None
        g, b = figures[:4], figures[4:]
        return {"cer_greedy": g[0] / max(g[1], 1), "cer_beam": b[0] / max(b[1], 1),
                "ser_greedy": g[2] / max(g[3], 1), "ser_beam": b[2] / max(b[3], 1)}

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)


def best_path(checkpoint):
    return checkpoint.with_name(checkpoint.stem + ".best" + checkpoint.suffix)


def parse_args(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("data", type=Path)
    parser.add_argument("vocab", type=Path)
    parser.add_argument("checkpoint", type=Path)
    parser.add_argument("--size", choices=sorted(networks.SIZES))
    schedule = parser.add_mutually_exclusive_group()
    schedule.add_argument("--minutes", type=float)
    schedule.add_argument("--steps", type=int)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--exclude", type=Path)
    parser.add_argument("--extend", type=float,
                        help="minutes (steps, for a run counted in steps) more on a schedule of "
                             "their own")
    parser.add_argument("--peak-lr", type=float, default=PEAK_LR / 3)
    parser.add_argument("--lr", type=float, default=PEAK_LR, help="the peak learning rate")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--device", choices=["auto", "cpu", "cuda"], default="auto")
    parser.add_argument("--precision", choices=["auto", "fp32", "fp16", "bf16"], default="auto")
    parser.add_argument("--batch-seconds", type=float, default=BATCH_SECONDS)
    parser.add_argument("--workers", type=int, default=0)
    parser.add_argument("--init-from", type=Path)
    parser.add_argument("--init-vocab", type=Path)
    parser.add_argument("--freeze-front", type=float, default=0.0, metavar="MINUTES")
    parser.add_argument("--freeze-blocks", type=int)
    parser.add_argument("--spec-augment", action="store_true")
    parser.add_argument("--speed-perturb", action="store_true")
    parser.add_argument("--noise-dir", type=Path)
    parser.add_argument("--noise-snr", default="%g,%g" % NOISE_SNR, metavar="LO,HI")
    parser.add_argument("--dev", type=Path)
    parser.add_argument("--eval-minutes", type=float, default=EVAL_MINUTES)
    parser.add_argument("--dev-utterances", type=int, default=DEV_UTTERANCES)
    parser.add_argument("--cli")
    parser.add_argument("--pairs", type=Path)
    parser.add_argument("--log-every", type=int, default=LOG_EVERY)
    args = parser.parse_args(argv)

    def bad(message):
        parser.error(message)  # exits with status 2

    for name in ("threads", "log_every"):
        if getattr(args, name) < 1:
            bad("--%s must be at least 1" % name.replace("_", "-"))
    for name in ("minutes", "steps", "extend", "batch_seconds", "eval_minutes"):
        value = getattr(args, name)
        if value is not None and value <= 0:
            bad("--%s must be more than 0" % name.replace("_", "-"))
    if args.workers < 0 or args.freeze_front < 0 or args.dev_utterances < 0:
        bad("--workers, --freeze-front and --dev-utterances cannot be negative")
    try:
        low, high = (float(v) for v in args.noise_snr.split(","))
    except ValueError:
        bad("--noise-snr takes two numbers of dB, LO,HI (for example 5,20)")
    if low > high:
        bad("--noise-snr: LO is above HI")
    args.noise_snr = (low, high)
    if args.init_vocab and not args.init_from:
        bad("--init-vocab goes with --init-from")
    if args.freeze_blocks is not None and args.freeze_blocks < 0:
        bad("--freeze-blocks cannot be negative")
    if not args.data.exists():
        bad("%s: no such file or folder" % args.data)
    if not args.vocab.is_file():
        bad("%s: no such file" % args.vocab)
    if args.exclude is not None and not args.exclude.is_file():
        bad("--exclude %s: no such file" % args.exclude)
    if args.dev is not None:
        if not args.dev.is_file():
            bad("--dev %s: no such file" % args.dev)
        if args.cli is None:
            import export_model
            args.cli = export_model.find_cli()
            if args.cli is None:
                bad("--dev needs ruvelo-cli to transcribe: give --cli (or set RUVELO_CLI)")
        if not (os.path.isfile(args.cli) and os.access(args.cli, os.X_OK)):
            bad("--cli %s: no such program" % args.cli)
        if args.pairs is None:
            bundled = (Path(__file__).resolve().parents[2] / "input-method" / "resources" /
                       "syllable_pairs.tsv")
            args.pairs = bundled if bundled.is_file() else None
        elif not args.pairs.is_file():
            bad("--pairs %s: no such file" % args.pairs)
    return args


def main(argv=None):
    args = parse_args(argv)
    group = Group()
    device = pick_device(args.device, group.local_rank)
    precision = pick_precision(args.precision, device)
    torch.set_num_threads(args.threads)
    vocab = read_vocab(args.vocab)
    tokens = Tokens(vocab)
    exclude = frozenset()
    if args.exclude:
        exclude = frozenset(s for s in args.exclude.read_text("utf-8").split("\n") if s)
    extra = None
    if args.spec_augment or args.speed_perturb or args.noise_dir:
        noise = NoiseFolder(args.noise_dir) if args.noise_dir else None
        extra = Augmentation(args.speed_perturb, noise, args.noise_snr, args.spec_augment)
    try:
        shards = (Manifest if args.data.is_file() else Shards)(args.data, exclude)
    except (OSError, ValueError, KeyError, TypeError) as error:
        raise SystemExit("%s cannot be read as training data: %s" % (args.data, error))
    group.start(device)
    first = group.rank == 0

    # The first process of every machine looks for the checkpoint; the copy that has gone
    # furthest goes to all (with c10d rendezvous, process 0 may be on another machine than the
    # one that wrote it).
    saved = None
    if group.local_rank == 0 and args.checkpoint.exists():
        saved = read_checkpoint(args.checkpoint)
    owner = group.furthest(saved.get("state", {}).get("step", 0) if saved else -1)
    saved = group.share(saved if group.rank == owner else None, owner)
    if saved and owner != 0 and first:
        print("resuming from the checkpoint on the machine of process %d" % owner, flush=True)
    source = None
    if saved:
        size = saved.get("size", "small")
        if saved["classes"] != len(vocab):
            raise SystemExit("%s was trained for %d classes but %s has %d" % (
                args.checkpoint, saved["classes"], args.vocab, len(vocab)))
    elif args.init_from:
        source = load_source(args.init_from, args.init_vocab)
        size = source[2]
        if args.size and args.size != size:
            raise SystemExit("--init-from %s holds a %s network, not --size %s" % (
                args.init_from, size, args.size))
    else:
        size = args.size or "small"

    gen = torch.Generator().manual_seed(
        args.seed if group.rank == 0 else args.seed * 1_000_003 + group.rank)
    torch.manual_seed(args.seed)
    net = networks.build(len(vocab), size)
    state = {"step": 0, "elapsed": 0.0, "epoch": 0}
    if saved:
        net.load_state_dict(saved["model"])
        state = saved["state"]
        if first:
            print("resumed at step %d, %.1f min trained" % (state["step"], state["elapsed"] / 60))
    elif first:
        if source:
            shared, new = transfer(net, source[0], source[1], vocab)
            print("initialised from %s: %d classes shared, %d new" % (args.init_from, shared,
                                                                      new))
        else:
            set_feature_stats(net, shards, gen)
    if group.rank > 0:
        torch.manual_seed(args.seed * 1_000_003 + group.rank)  # dropout of its own
    net.to(device)
    optimizer = torch.optim.AdamW(net.parameters(), lr=PEAK_LR, weight_decay=1e-2)
    scaler = grad_scaler(precision == torch.float16)
    if saved:
        optimizer.load_state_dict(saved["optimizer"])
        if "scaler" in saved and scaler.is_enabled():
            scaler.load_state_dict(saved["scaler"])
    forward = TrainingForward(net, precision)
    if group.world > 1:
        # Copies process 0's weights and feature statistics to every process.
        forward = torch.nn.parallel.DistributedDataParallel(
            forward, device_ids=[device] if device.type == "cuda" else None)

    # The schedule's unit is the first run's: optimizer steps (--steps) or minutes.
    unit = state.setdefault("unit", "steps" if args.steps and not saved else "minutes")
    if (unit == "steps" and args.minutes) or (unit == "minutes" and args.steps):
        raise SystemExit("%s counts its schedule in %s: give --%s, not --%s" % (
            args.checkpoint, unit, unit, "minutes" if unit == "steps" else "steps"))
    if unit == "steps":
        budget = state["steps"] = args.steps or state["steps"]
    else:
        budget = (args.minutes or 40.0) * 60

    def progress():
        return state["step"] if unit == "steps" else state["elapsed"]

    if args.extend:
        # A new segment from where the checkpoint stands; a resumed extension keeps its segment.
        segment = state.get("segment")
        if segment is None or segment["done"]:
            segment = {"start": progress(), "peak": args.peak_lr, "done": False,
                       "length": args.extend if unit == "steps" else args.extend * 60}
            state["segment"] = segment
            if state.get("batch", 0):  # a fresh pass, so shards added since are all heard
                state["epoch"] += 1
                state["batch"] = 0
        budget = segment["start"] + segment["length"]
    segment = state.get("segment")
    peak = state.setdefault("peak", args.lr)

    def rate_now():
        if segment is not None and budget > segment["start"]:
            return learning_rate((progress() - segment["start"]) / segment["length"],
                                 segment["peak"])
        return learning_rate(progress() / budget, peak)

    if not saved and args.freeze_front:
        state["freeze_until"] = args.freeze_front * 60
        state["freeze_blocks"] = (args.freeze_blocks if args.freeze_blocks is not None
                                  else int(len(net.blocks) * FREEZE_SHARE))
    frozen_layers = front_layers(net, state.get("freeze_blocks", 0))
    frozen_params = [p for layer in frozen_layers for p in layer.parameters()]

    def frozen():
        return state["elapsed"] < state.get("freeze_until", 0.0)

    def train_mode():
        forward.train()
        if frozen():  # their batch statistics stay as they are too
            for layer in frozen_layers:
                layer.eval()

    def checkpoint_data():
        data = {"model": net.state_dict(), "optimizer": optimizer.state_dict(), "state": state,
                "classes": len(vocab), "size": size, "vocab": vocab}
        if scaler.is_enabled():
            data["scaler"] = scaler.state_dict()
        return data

    def save(path=args.checkpoint):
        tmp = path.with_suffix(".tmp")
        torch.save(checkpoint_data(), tmp)
        tmp.replace(path)

    dev = None
    if args.dev:
        try:
            dev = DevEvaluation(args.dev, args.dev_utterances, args.seed, args.cli, args.vocab,
                                args.pairs, group)
        except (OSError, ValueError, KeyError, TypeError) as error:
            raise SystemExit("--dev %s cannot be read as a manifest: %s" % (args.dev, error))
        state.setdefault("next_eval", args.eval_minutes * 60)

    def evaluate_dev():
        figures = dev.run(net, size, len(vocab))
        state["next_eval"] = state["elapsed"] + args.eval_minutes * 60
        state["evaluated_step"] = state["step"]
        if figures is None:
            return
        best = state.get("best")
        better = best is None or figures["ser_beam"] < best["ser_beam"]
        if better:
            state["best"] = dict(figures, step=state["step"], elapsed=state["elapsed"])
        if first:
            print("dev (%d utterances) at step %d: syllable errors greedy %.1f%%, beam %.1f%%; "
                  "characters greedy %.1f%%, beam %.1f%%%s" % (
                      dev.total, state["step"], 100 * figures["ser_greedy"],
                      100 * figures["ser_beam"], 100 * figures["cer_greedy"],
                      100 * figures["cer_beam"], "  (best so far)" if better else ""),
                  flush=True)
            save()
            if better:
                shutil.copyfile(args.checkpoint, best_path(args.checkpoint).with_suffix(".tmp"))
                best_path(args.checkpoint).with_suffix(".tmp").replace(best_path(args.checkpoint))

    params = sum(p.numel() for p in net.parameters())
    if first:
        print("%s model: %d parameters, %d classes, %d utterances" % (
            size, params, len(vocab), len(shards.rows)), flush=True)
        if group.world > 1 or device.type != "cpu" or precision is not None:
            print("training on %s, %d process%s%s, %s" % (
                device.type, group.world, "es" if group.world > 1 else "",
                " (%s)" % group.backend() if group.world > 1 else "",
                {None: "float32", torch.float16: "float16 autocast with gradient scaling",
                 torch.bfloat16: "bfloat16 autocast"}[precision]), flush=True)
    train_mode()
    was_frozen = frozen()
    last_save, loss_sum, audio_sum, count, tick = time.time(), 0.0, 0.0, 0, time.time()
    while progress() < budget:
        shards.refresh()
        rows = shards.rows
        if group.world > 1 and not isinstance(shards, Manifest):
            # A shard may have appeared for some processes only: all train on what all have.
            rows = rows[:int(group.reduce([len(rows)], dist.ReduceOp.MIN)[0])]
        rng = random.Random(state["epoch"])
        plan = batches(rows, rng, args.batch_seconds)
        rounds = len(plan) // group.world
        if rounds == 0:
            raise SystemExit("a pass makes %d batches, fewer than the %d processes: lower "
                             "--batch-seconds or start fewer processes" % (len(plan), group.world))
        mine = plan[group.rank::group.world][:rounds]
        skip = state.get("batch", 0) // group.world
        if args.workers:
            seeds = [hash((args.seed, group.rank, state["epoch"], k)) % 2**62
                     for k in range(rounds)]
            loader = torch.utils.data.DataLoader(
                PlannedBatches(shards, rows, mine[skip:], tokens, extra, seeds[skip:]),
                batch_size=None, num_workers=args.workers, pin_memory=device.type == "cuda")
            stream = enumerate(loader, skip)
        else:
            stream = ((k, collate(shards, rows, mine[k], tokens, gen, extra))
                      for k in range(skip, rounds))
        finished = True
        while True:
            start = time.time()
            item = next(stream, None)
            if item is None:
                break
            k, (audio, lengths, labels, label_lengths, masks) = item
            for param_group in optimizer.param_groups:
                param_group["lr"] = rate_now()
            if masks is not None:
                masks = masks.to(device)
            logits = forward(audio.to(device, non_blocking=True), masks)
            loss = ctc_loss(logits, lengths, labels.to(device), label_lengths)
            optimizer.zero_grad()
            scaler.scale(loss).backward()
            if was_frozen:
                for p in frozen_params:
                    p.grad = None
            scaler.unscale_(optimizer)
            torch.nn.utils.clip_grad_norm_(net.parameters(), 5.0)
            scaler.step(optimizer)
            scaler.update()
            loss_value = loss.item()
            state["step"] += 1
            state["batch"] = (k + 1) * group.world
            loss_value, audio_seconds, seconds = group.reduce(
                [loss_value, lengths.sum().item() / 16000, time.time() - start])
            state["elapsed"] += seconds / group.world
            loss_sum += loss_value / group.world
            audio_sum += audio_seconds
            count += 1
            if was_frozen and not frozen():
                was_frozen = False
                train_mode()
                if first:
                    print("front layers free from step %d" % state["step"], flush=True)
            if first and state["step"] % args.log_every == 0:
                now = time.time()
                where = ("%.1f/%.0f min" % (state["elapsed"] / 60, budget / 60) if unit == "minutes"
                         else "%d/%d steps, %.1f min" % (state["step"], budget,
                                                         state["elapsed"] / 60))
                print("step %d epoch %d  loss %.3f  lr %.2e  %.0f audio s/s  %s" % (
                    state["step"], state["epoch"], loss_sum / count,
                    optimizer.param_groups[0]["lr"], audio_sum / (now - tick), where),
                    flush=True)
                loss_sum, audio_sum, count, tick = 0.0, 0.0, 0, now
            if dev is not None and state["elapsed"] >= state["next_eval"]:
                evaluate_dev()
                train_mode()
                last_save = tick = time.time()
            if first and time.time() - last_save > SAVE_EVERY_SECONDS:
                save()
                last_save = time.time()
            if progress() >= budget:
                finished = False
                break
        if finished:
            state["epoch"] += 1
            state["batch"] = 0
    if segment is not None and progress() >= budget:
        segment["done"] = True
    if dev is not None and state.get("evaluated_step") != state["step"]:
        evaluate_dev()
    if first:
        save()
        print("done: step %d, %.1f min" % (state["step"], state["elapsed"] / 60), flush=True)
    if dev is not None:
        dev.close()
    group.stop()


if __name__ == "__main__":
    main()
