#!/usr/bin/python3
"""Exports a PyTorch CTC acoustic model as Ruvelo's model resource.

Writes OUT/MyanmarASR.mlmodelc/model.pt, one TorchScript file whose methods w3, w5, w8 and w15
take exactly 3, 5, 8 and 15 seconds of audio and whose forward takes 240,000 samples (15 s), and
copies the vocabulary to OUT/vocab.json. Every method maps "audio" [1, W] float32 (raw 16 kHz
samples, level-normalised by the recogniser) to "logits" [1, T, C]: one row of unnormalised class
scores per 40 ms, class 0 the CTC blank, C the number of vocabulary entries.

Any model can be brought in if it takes raw 16 kHz mono samples as a [batch, samples] float
tensor and gives CTC scores at one frame per 40 ms (640 samples) with the blank at class 0:

  export_model.py --checkpoint CKPT --vocab VOCAB.json --out DIR
      a checkpoint of train.py (this folder's SyllableCtcModel, either size)
  export_model.py --torchscript MODEL.pt --vocab VOCAB.json --out DIR
      a TorchScript module (torch.jit.save) of your own
  export_model.py --python FILE.py:FUNCTION --vocab VOCAB.json --out DIR
      FUNCTION() in FILE.py returns your torch.nn.Module with its weights loaded

  --layout btc|bct|tc   how the model lays out its output: [batch, frame, class] (default),
                        [batch, class, frame], or [frame, class] for one utterance
  --script              compile with torch.jit.script instead of tracing one fixed window per
                        method (tracing is the default and works for most models)

vocab.json is a JSON array: element i is the text of class i (null or "<...>" for classes that
give no text, "▁" or "|" for a word space). A model with 20 ms frames must be pooled to 40 ms
before export (for example by taking the maximum over pairs of frames inside FUNCTION's module).
After writing, the file is loaded back and each method is checked: output shape, class count
equal to the vocabulary's length, about W / 640 frames, and agreement with the original model.
Install the result with: cp -r DIR/MyanmarASR.mlmodelc DIR/vocab.json input-method/resources/
(or run ruvelo-cli transcribe --resources DIR AUDIO to try it first).

  export_model.py ... --install [--pairs PAIRS.tsv]
      writes the model as your own model instead of into --out: the input method and ruvelo-cli
      then use it in place of the bundled one. The folder ($XDG_DATA_HOME/ruvelo/model, normally
      ~/.local/share/ruvelo/model) is staged beside the old one, checked with
      `ruvelo-cli model check` when ruvelo-cli is found (on PATH, in build/tools/cli of this source
      tree, or named by RUVELO_CLI), and only then swapped in with one atomic rename; a model that
      fails a check leaves the installed one as it was. --pairs adds a syllable pair file
      (input-method/resources/syllable_pairs.tsv suits a syllable vocabulary).
"""

import argparse
import ctypes
import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import torch

SAMPLE_RATE = 16000
FRAME = 640
WINDOW_SECONDS = (3, 5, 8, 15)
DEFAULT_WINDOW = 240000


class WindowedCtcModel(torch.nn.Module):
    """Gives a CTC model the runner's window functions and its [1, T, C] output layout."""

    def __init__(self, model, layout):
        super().__init__()
        self.model = model
        self.layout = layout

    def run(self, audio):
        out = self.model(audio)
        if isinstance(out, (tuple, list)):
            out = out[0]
        if self.layout == "bct":
            out = out.transpose(1, 2)
        elif self.layout == "tc":
            out = out.unsqueeze(0)
        return out.float()

    def forward(self, audio):
        return self.run(audio)

    def w3(self, audio):
        return self.run(audio)

    def w5(self, audio):
        return self.run(audio)

    def w8(self, audio):
        return self.run(audio)

    def w15(self, audio):
        return self.run(audio)


def window_inputs():
    inputs = {"w%d" % s: torch.zeros(1, s * SAMPLE_RATE) for s in WINDOW_SECONDS}
    inputs["forward"] = torch.zeros(1, DEFAULT_WINDOW)
    return inputs


def load_model(args):
    if args.checkpoint:
        sys.path.insert(0, str(Path(__file__).resolve().parent))
        from model import from_checkpoint
        return from_checkpoint(torch.load(args.checkpoint, map_location="cpu"))
    if args.torchscript:
        return torch.jit.load(args.torchscript, map_location="cpu")
    path, _, function = args.python.rpartition(":")
    spec = importlib.util.spec_from_file_location("user_model", path)
    module = importlib.util.module_from_spec(spec)
    sys.path.insert(0, str(Path(path).resolve().parent))
    spec.loader.exec_module(module)
    return getattr(module, function)()


def export(model, layout, script):
    model.eval()
    wrapper = WindowedCtcModel(model, layout).eval()
    with torch.no_grad():
        if script:
            return torch.jit.script(wrapper)
        return torch.jit.trace_module(wrapper, window_inputs(), check_trace=False)


def check(path, original, layout, classes):
    """Loads the written file and compares every method with the original model."""
    loaded = torch.jit.load(str(path), map_location="cpu")
    wrapper = WindowedCtcModel(original, layout).eval()
    generator = torch.Generator().manual_seed(0)
    rows = []
    for name, zeros in window_inputs().items():
        audio = 0.1 * torch.randn(zeros.shape, generator=generator)
        with torch.no_grad():
            got = getattr(loaded, name)(audio)
            want = wrapper.run(audio)
        width = zeros.shape[1]
        if got.dim() != 3 or got.shape[0] != 1:
            raise SystemExit("%s: logits must be [1, T, C], got %s" % (name, list(got.shape)))
        if got.shape[2] != classes:
            raise SystemExit("%s: %d classes but the vocabulary has %d entries" %
                             (name, got.shape[2], classes))
        if abs(got.shape[1] - width / FRAME) > 3:
            raise SystemExit("%s: %d frames for %d samples; the runner needs one per 640 samples"
                             % (name, got.shape[1], width))
        diff = (got - want).abs().max().item()
        if diff > 1e-3 * max(1.0, want.abs().max().item()):
            raise SystemExit("%s: exported output differs from the model by %g" % (name, diff))
        rows.append("%-8s audio [1, %d] -> logits %s (max difference %.2g)" %
                    (name, width, list(got.shape), diff))
    return rows


def user_model_folder():
    """$XDG_DATA_HOME/ruvelo/model (when absolute), else ~/.local/share/ruvelo/model."""
    data_home = os.environ.get("XDG_DATA_HOME", "")
    if not os.path.isabs(data_home):
        data_home = os.path.join(os.path.expanduser("~"), ".local", "share")
    return Path(data_home) / "ruvelo" / "model"


def find_cli():
    """ruvelo-cli from RUVELO_CLI, PATH, or this source tree's build folder; None when absent."""
    named = os.environ.get("RUVELO_CLI")
    if named:
        return named
    found = shutil.which("ruvelo-cli")
    if found:
        return found
    built = Path(__file__).resolve().parents[2] / "build" / "tools" / "cli" / "ruvelo-cli"
    return str(built) if built.is_file() else None


def exchange(a, b):
    """Swaps two paths of one file system in one step (renameat2 RENAME_EXCHANGE)."""
    libc = ctypes.CDLL(None, use_errno=True)
    at_fdcwd, rename_exchange = -100, 2
    if libc.renameat2(at_fdcwd, os.fsencode(a), at_fdcwd, os.fsencode(b), rename_exchange) != 0:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error), str(a))


def install(staged, folder):
    """Checks the staged model folder with ruvelo-cli, then puts it in place of folder."""
    cli = find_cli()
    if cli is None:
        print("ruvelo-cli was not found (set RUVELO_CLI): the model was checked by this script only")
    else:
        check = subprocess.run([cli, "model", "check", str(staged)], capture_output=True, text=True)
        sys.stdout.write(check.stdout)
        if check.returncode != 0:
            raise SystemExit(check.stderr.strip() or "ruvelo-cli model check failed")
    if folder.exists():
        exchange(staged, folder)  # the old model now sits at the staging path
        shutil.rmtree(staged)
    else:
        staged.rename(folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--checkpoint")
    source.add_argument("--torchscript")
    source.add_argument("--python")
    parser.add_argument("--vocab", required=True, type=Path)
    target_group = parser.add_mutually_exclusive_group(required=True)
    target_group.add_argument("--out", type=Path)
    target_group.add_argument("--install", action="store_true",
                              help="write it as your own model (see above)")
    parser.add_argument("--pairs", type=Path, help="with --install: a syllable pair file to add")
    parser.add_argument("--layout", choices=["btc", "bct", "tc"], default="btc")
    parser.add_argument("--script", action="store_true")
    args = parser.parse_args()
    torch.set_num_threads(2)

    vocab = json.loads(args.vocab.read_text("utf-8"))
    if not isinstance(vocab, list):
        raise SystemExit("the vocabulary must be a JSON array (element i = text of class i)")
    if args.pairs and not args.install:
        raise SystemExit("--pairs goes with --install")
    if args.pairs and not args.pairs.is_file():
        raise SystemExit("%s: no such file" % args.pairs)
    if args.install:
        folder = user_model_folder()
        folder.parent.mkdir(parents=True, exist_ok=True)
        # Staged on the same file system as the folder, so that it can be renamed into place.
        args.out = Path(tempfile.mkdtemp(prefix=".model-staged-", dir=folder.parent))
        try:
            write(args, vocab)
            if args.pairs:
                shutil.copyfile(args.pairs, args.out / "syllable_pairs.tsv")
            install(args.out, folder)
        finally:
            shutil.rmtree(args.out, ignore_errors=True)
        print("installed as your own voice model: %s" % folder)
        return
    write(args, vocab)


def write(args, vocab):
    """Exports, checks and writes the model and its vocabulary into args.out."""
    target, rows = save(load_model(args), args.vocab, len(vocab), args.out, args.layout,
                        args.script)
    for row in rows:
        print(row)
    print("wrote %s (%.1f MB) and %s" % (target, target.stat().st_size / 1e6,
                                          args.out / "vocab.json"))


def save(model, vocab_path, classes, out, layout="btc", script=False, verify=True):
    """Writes out/MyanmarASR.mlmodelc/model.pt and out/vocab.json. With verify (train.py's
    evaluations on dev leave it out, tracing being deterministic), the written file is loaded
    back and compared with the model before it replaces an earlier one. Returns the model file
    and the check's lines."""
    exported = export(model, layout, script)
    target = out / "MyanmarASR.mlmodelc" / "model.pt"
    target.parent.mkdir(parents=True, exist_ok=True)
    candidate = target.with_name("model.pt.new")
    exported.save(str(candidate))
    rows = []
    if verify:
        try:
            rows = check(candidate, model, layout, classes)
        except BaseException:
            candidate.unlink()  # a model that fails the checks never replaces a working one
            raise
    candidate.replace(target)
    if Path(vocab_path).resolve() != (out / "vocab.json").resolve():
        shutil.copyfile(vocab_path, out / "vocab.json")
    return target, rows


if __name__ == "__main__":
    main()
