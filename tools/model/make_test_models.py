#!/usr/bin/python3
"""Builds the small TorchScript acoustic models the tests and benchmarks run.

Run with Debian's python3 (python3-torch): /usr/bin/python3 tools/model/make_test_models.py
It rewrites tests/fixtures/acoustic/ (models, vocabulary, pair file and a sample recording).

The "tone" model hears pure tones. Audio is cut into 40 ms frames (640 samples at 16 kHz); class c
(1 to 10) scores high in a frame that holds a sine of tone_hz(c), and the blank (class 0) wins in a
quiet frame. Each class is a Burmese syllable, so a recording made of those tones has an exactly
known Burmese transcript. The tones sit on whole multiples of 25 Hz, which makes them orthogonal
over one frame.

Variants, each a bundle folder with MyanmarASR.mlmodelc/model.pt:
  tone            w3 w5 w8 w15 and forward, logits [1, T, C] float32, T = W / 640
  tone-default    only forward (240,000 samples)
  tone-transposed logits are a transposed view (strides [.., 1, T]), not contiguous
  tone-2d         logits of two dimensions [T, C]
  tone-float64    logits in float64
  tone-float16    logits in float16
  window-id       every function emits one syllable naming itself in frame 0: w3 -> class 1,
                  w5 -> 2, w8 -> 3, w15 -> 4, forward -> 5; each checks it got exactly its window
Unusable outputs, each only forward, which the recogniser must turn into a model error:
  empty-batch       logits float32 of shape [0, T, C]: no batch entry and no storage
  empty-batch-dict  the same inside a {"logits": ...} dictionary
  meta-device       logits [1, T, C] on the "meta" device, which has no storage at all
Only "tone" carries vocab.json and syllable_pairs.tsv; tests combine the others with those.
tone-sample.wav (22,050 Hz) is a tone sequence whose transcript is tone-sample.txt.
"""

import json
import math
import os
import shutil
import wave
from typing import Dict

import torch
from torch import Tensor

RATE = 16000
FRAME = 640  # 40 ms
CLASSES = 11
# Class ids 1..10; 0 is the CTC blank.
SYLLABLES = ["က", "ခါ", "မြန်", "မာ", "စာ", "နေ", "သည်", "ပြော", "လို့", "ရှင်"]
BLANK_LEVEL = 0.05  # tone amplitude a frame needs before a class beats the blank
SCALE = 100.0  # logits are SCALE x amplitude

# Layout of synthesised tone sequences (mirrored in tests/fixtures/acoustic/tone_audio.h).
TONE_FRAMES = 4
GAP_FRAMES = 2
AMPLITUDE = 0.5


def tone_hz(c: int) -> float:
    return 300.0 + 200.0 * (c - 1)


def basis() -> Tensor:
    n = torch.arange(FRAME, dtype=torch.float64)
    cols_sin, cols_cos = [], []
    for c in range(1, CLASSES):
        phase = 2 * math.pi * tone_hz(c) * n / RATE
        cols_sin.append(torch.sin(phase))
        cols_cos.append(torch.cos(phase))
    return torch.stack(cols_sin, 1).float(), torch.stack(cols_cos, 1).float()


class Tone(torch.nn.Module):
    def __init__(self, layout: str = "btc", out_type: str = "float32"):
        super().__init__()
        sin, cos = basis()
        self.register_buffer("basis_sin", sin)
        self.register_buffer("basis_cos", cos)
        self.layout = layout
        self.out_type = out_type

    def scores(self, audio: Tensor, window: int) -> Tensor:
        if audio.dim() != 2 or audio.size(0) != 1 or audio.size(1) != window:
            raise RuntimeError("this function takes audio of shape [1, " + str(window) + "]")
        # Literals below: FRAME (640), BLANK_LEVEL (0.05) and SCALE (100); TorchScript does not
        # read module-level globals.
        frames = audio.reshape(1, window // 640, 640)
        s = torch.matmul(frames, self.basis_sin)
        c = torch.matmul(frames, self.basis_cos)
        amplitude = torch.sqrt(s * s + c * c) * (2.0 / 640)
        blank = torch.full_like(amplitude[:, :, :1], 0.05)
        logits = torch.cat([blank, amplitude], 2) * 100.0
        if self.layout == "btc-transposed":
            logits = logits.transpose(1, 2).contiguous().transpose(1, 2)
        elif self.layout == "tc":
            logits = logits[0]
        if self.out_type == "float64":
            logits = logits.double()
        elif self.out_type == "float16":
            logits = logits.half()
        return logits

    def forward(self, audio: Tensor) -> Tensor:
        return self.scores(audio, 240000)


class ToneWindows(Tone):
    @torch.jit.export
    def w3(self, audio: Tensor) -> Tensor:
        return self.scores(audio, 48000)

    @torch.jit.export
    def w5(self, audio: Tensor) -> Tensor:
        return self.scores(audio, 80000)

    @torch.jit.export
    def w8(self, audio: Tensor) -> Tensor:
        return self.scores(audio, 128000)

    @torch.jit.export
    def w15(self, audio: Tensor) -> Tensor:
        return self.scores(audio, 240000)


class WindowId(torch.nn.Module):
    def mark(self, audio: Tensor, window: int, cls: int) -> Tensor:
        if audio.dim() != 2 or audio.size(0) != 1 or audio.size(1) != window:
            raise RuntimeError("this function takes audio of shape [1, " + str(window) + "]")
        logits = torch.zeros(1, window // 640, 11)  # FRAME, CLASSES
        logits[:, :, 0] = 5.0
        logits[0, 0, cls] = 10.0
        return logits

    def forward(self, audio: Tensor) -> Tensor:
        return self.mark(audio, 240000, 5)

    @torch.jit.export
    def w3(self, audio: Tensor) -> Tensor:
        return self.mark(audio, 48000, 1)

    @torch.jit.export
    def w5(self, audio: Tensor) -> Tensor:
        return self.mark(audio, 80000, 2)

    @torch.jit.export
    def w8(self, audio: Tensor) -> Tensor:
        return self.mark(audio, 128000, 3)

    @torch.jit.export
    def w15(self, audio: Tensor) -> Tensor:
        return self.mark(audio, 240000, 4)


class EmptyBatch(torch.nn.Module):
    def forward(self, audio: Tensor) -> Tensor:
        return torch.zeros(0, audio.size(1) // 640, 11)  # FRAME, CLASSES


class EmptyBatchDict(torch.nn.Module):
    def forward(self, audio: Tensor) -> Dict[str, Tensor]:
        return {"logits": torch.zeros(0, audio.size(1) // 640, 11)}


class MetaDevice(torch.nn.Module):
    def forward(self, audio: Tensor) -> Tensor:
        return torch.zeros(1, audio.size(1) // 640, 11, device=torch.device("meta"))


def tone_sequence(classes, lead_seconds=0.25, tail_seconds=0.25):
    """Samples of a tone sequence: each class a TONE_FRAMES-frame tone, then GAP_FRAMES of silence."""
    samples = [0.0] * int(lead_seconds * RATE)
    for c in classes:
        start = len(samples)
        for i in range(TONE_FRAMES * FRAME):
            samples.append(AMPLITUDE * math.sin(2 * math.pi * tone_hz(c) * i / RATE))
        samples.extend([0.0] * (GAP_FRAMES * FRAME))
        assert (start - int(lead_seconds * RATE)) % FRAME == 0
    samples.extend([0.0] * int(tail_seconds * RATE))
    return samples


def save(module: torch.nn.Module, folder: str) -> None:
    target = os.path.join(folder, "MyanmarASR.mlmodelc")
    os.makedirs(target, exist_ok=True)
    torch.jit.script(module).save(os.path.join(target, "model.pt"))


def main() -> None:
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                        "fixtures", "acoustic")
    root = os.path.normpath(root)
    for name in os.listdir(root) if os.path.isdir(root) else []:
        path = os.path.join(root, name)
        if os.path.isdir(path):
            shutil.rmtree(path)
    torch.manual_seed(0)

    save(ToneWindows(), os.path.join(root, "tone"))
    save(Tone(), os.path.join(root, "tone-default"))
    save(ToneWindows("btc-transposed"), os.path.join(root, "tone-transposed"))
    save(ToneWindows("tc"), os.path.join(root, "tone-2d"))
    save(ToneWindows(out_type="float64"), os.path.join(root, "tone-float64"))
    save(ToneWindows(out_type="float16"), os.path.join(root, "tone-float16"))
    save(WindowId(), os.path.join(root, "window-id"))
    save(EmptyBatch(), os.path.join(root, "empty-batch"))
    save(EmptyBatchDict(), os.path.join(root, "empty-batch-dict"))
    save(MetaDevice(), os.path.join(root, "meta-device"))

    tone = os.path.join(root, "tone")
    with open(os.path.join(tone, "vocab.json"), "w", encoding="utf-8") as out:
        json.dump(["<blank>"] + SYLLABLES, out, ensure_ascii=False, indent=0)
        out.write("\n")
    # Pair counts over the syllables: every ordered pair once, and a few common pairs more.
    with open(os.path.join(tone, "syllable_pairs.tsv"), "w", encoding="utf-8") as out:
        out.write("# syllable pair counts for the tone test model\n")
        for i, a in enumerate(SYLLABLES):
            for j, b in enumerate(SYLLABLES):
                count = 1 + (5 if (j == (i + 1) % len(SYLLABLES)) else 0)
                out.write(f"{a}\t{b}\t{count}\n")

    # A sample recording at 22,050 Hz (so readers convert it), with its transcript.
    classes = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 3, 3, 1]
    samples = tone_sequence(classes)
    with open(os.path.join(root, "tone-sample.txt"), "w", encoding="utf-8") as out:
        out.write("".join(SYLLABLES[c - 1] for c in classes) + "\n")
    resampled = torch.tensor(samples, dtype=torch.float64)
    steps = int(len(samples) * 22050 / RATE)
    positions = torch.arange(steps, dtype=torch.float64) * (RATE / 22050)
    lower = positions.floor().long().clamp(max=len(samples) - 2)
    frac = positions - lower
    resampled = resampled[lower] * (1 - frac) + resampled[lower + 1] * frac
    pcm = (resampled * 32767).round().clamp(-32768, 32767).short()
    with wave.open(os.path.join(root, "tone-sample.wav"), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(22050)
        out.writeframes(pcm.numpy().tobytes() if hasattr(pcm, "numpy") else bytes(pcm))


if __name__ == "__main__":
    main()
