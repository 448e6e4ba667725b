"""The demonstration acoustic model: raw 16 kHz samples in, CTC class scores per 40 ms out.

Front end (fixed, inside the model so the exported file takes raw samples): a 400-point DFT done
as one matrix product of overlapping frames with fixed cosine and sine kernels (25 ms Hann window, 20 ms hop), power, an
80-band mel filter bank, log, and a fixed mean/scale measured on training audio. Then a stride-2
convolution to 40 ms frames and residual blocks of depthwise-separable 1-D convolutions, and a
1x1 convolution to the classes. Every layer is local in time, so the zero padding the runner adds
after a short piece only affects the frames it drops anyway.

For W input samples the model emits W // 640 + 1 frames (W a multiple of 320).

The network's size is chosen by name (SIZES) in this one place: train.py takes --size, stores
the name in its checkpoint, and export_model.py builds the same network from the checkpoint;
train.py --init-from recognises an exported network's size by its layer shapes (size_of).
"""

import math

import torch
import torch.nn as nn
import torchaudio.functional as AF

SAMPLE_RATE = 16000
N_FFT = 400
HOP = 320
N_MELS = 80


class LogMel(nn.Module):
    def __init__(self):
        super().__init__()
        n = torch.arange(N_FFT, dtype=torch.float64)
        window = 0.5 - 0.5 * torch.cos(2 * math.pi * n / N_FFT)
        bins = N_FFT // 2 + 1
        k = torch.arange(bins, dtype=torch.float64)[:, None]
        angle = 2 * math.pi * k * n[None, :] / N_FFT
        kernels = torch.cat([torch.cos(angle) * window, -torch.sin(angle) * window])
        self.register_buffer("dft", kernels.float()[:, None, :])  # [2*bins, 1, N_FFT]
        fb = AF.melscale_fbanks(bins, 20.0, SAMPLE_RATE / 2, N_MELS, SAMPLE_RATE, norm="slaney",
                                mel_scale="slaney")
        self.register_buffer("mel", fb.T.contiguous())  # [N_MELS, bins]
        self.register_buffer("mean", torch.zeros(N_MELS, 1))
        self.register_buffer("scale", torch.ones(N_MELS, 1))

    def forward(self, audio):  # [B, W] -> [B, N_MELS, W // HOP + 1]
        # The DFT as overlapping frames times one matrix: the same numbers as a strided
        # convolution with the kernels, computed in one matrix product.
        padded = nn.functional.pad(audio, (N_FFT // 2, N_FFT // 2))
        frames = padded.unfold(1, N_FFT, HOP)  # [B, T, N_FFT]
        x = torch.matmul(frames, self.dft[:, 0, :].T)  # [B, T, 2*bins]
        bins = x.shape[-1] // 2
        power = x[..., :bins] ** 2 + x[..., bins:] ** 2
        mel = torch.matmul(power, self.mel.T).transpose(1, 2)
        return (torch.log(mel + 1e-6) - self.mean) * self.scale


class Block(nn.Module):
    def __init__(self, channels, kernel, dropout):
        super().__init__()
        self.depthwise = nn.Conv1d(channels, channels, kernel, padding=kernel // 2,
                                   groups=channels, bias=False)
        self.pointwise = nn.Conv1d(channels, channels, 1, bias=False)
        self.norm = nn.BatchNorm1d(channels)
        self.dropout = nn.Dropout(dropout)

    def forward(self, x):
        y = self.norm(self.pointwise(self.depthwise(x)))
        return x + self.dropout(torch.relu(y))


class SyllableCtcModel(nn.Module):
    def __init__(self, classes, channels=144, kernels=(11, 11, 13, 13, 15, 15, 17, 17),
                 dropout=0.1):
        super().__init__()
        self.front = LogMel()
        self.subsample = nn.Sequential(
            nn.Conv1d(N_MELS, channels, 3, stride=2, padding=1, bias=False),
            nn.BatchNorm1d(channels), nn.ReLU())
        self.blocks = nn.Sequential(*[Block(channels, k, dropout) for k in kernels])
        self.out = nn.Conv1d(channels, classes, 1)

    def forward(self, audio):  # [B, W] float -> [B, T, C] logits
        x = self.subsample(self.front(audio))
        return self.out(self.blocks(x)).transpose(1, 2)


_KERNELS_12 = (11, 11, 13, 13, 15, 15, 17, 17, 19, 19, 21, 21)

SIZES = {
    # The first demonstration model (381 k parameters with 1,116 classes, 2.35 MB exported).
    "small": {"channels": 144, "kernels": (11, 11, 13, 13, 15, 15, 17, 17)},
    # The bundled demonstration model: wider and deeper, a 7 s receptive field (1.2 M parameters
    # with 1,116 classes, 5.65 MB exported).
    "large": {"channels": 256, "kernels": _KERNELS_12},
    # Meant for real speech, which varies far more than one synthetic voice: 640 channels and
    # twice the blocks of "large" (11.0 M parameters with 1,116 classes, 45 MB exported), still
    # well under a real-time factor of 0.05 on one CPU thread.
    "xlarge": {"channels": 640, "kernels": _KERNELS_12 * 2},
}


def build(classes, size="small"):
    return SyllableCtcModel(classes, **SIZES[size])


def size_of(state):
    """The SIZES name whose network has the layer shapes of `state` (a SyllableCtcModel's
    state_dict), or None."""
    try:
        channels = state["subsample.0.weight"].shape[0]
        kernels = []
        while "blocks.%d.depthwise.weight" % len(kernels) in state:
            kernels.append(state["blocks.%d.depthwise.weight" % len(kernels)].shape[2])
    except (KeyError, AttributeError, IndexError):
        return None
    for name, size in SIZES.items():
        if size["channels"] == channels and tuple(size["kernels"]) == tuple(kernels):
            return name
    return None


def from_checkpoint(saved):
    """The network of a train.py checkpoint, with its weights."""
    model = build(saved["classes"], saved.get("size", "small"))
    model.load_state_dict(saved["model"])
    return model


def frames_for(samples):
    """Frames the model emits for an input of `samples` samples."""
    mel_frames = samples // HOP + 1
    return (mel_frames - 1) // 2 + 1
