"""train.py beyond one process on one CPU, on the tiny espeak-ng corpora of corpus_fixtures:
torchrun with two CPU processes (gloo), resuming them, one process against two, dev evaluation
and the best checkpoint, fine-tuning from the bundled model, the augmentation for recorded
speech, and the choice of device and mixed precision (no GPU here: autocast is checked on the
CPU in bfloat16).

Usage: scaling_test.py RUVELO_CLI
"""

import contextlib
import io
import json
import math
import random
import re
import socket
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

try:
    import numpy as np
    import soundfile
    import torch

    import corpus_fixtures as fixtures
    import model as networks
    import train
    from tokens import Tokens
except ImportError as missing:
    print("skipped: %s (scripts/install --model-tools installs it)" % missing)
    sys.exit(77)

REPO = Path(fixtures.__file__).resolve().parents[2]
TOOLS = REPO / "tools" / "model"
BUNDLED = REPO / "input-method" / "resources"
CLI = None
CORPUS = None  # the prepared corpus: train.jsonl, dev.jsonl, test.jsonl, vocab.json
WORK = None


def setUpModule():
    global CORPUS, WORK
    WORK = tempfile.TemporaryDirectory()
    root = Path(WORK.name)
    fixtures.openslr80(root / "slr80")
    fixtures.common_voice(root / "cv")
    fixtures.fleurs(root / "fleurs")
    CORPUS = root / "prepared"
    tool("prepare_corpus.py", CORPUS, "--openslr80", root / "slr80", "--common-voice",
         root / "cv", "--fleurs", root / "fleurs", "--min-count", "1")


def tearDownModule():
    WORK.cleanup()


def run_tool(name, *args):
    return subprocess.run([sys.executable, str(TOOLS / name), *map(str, args)],
                          capture_output=True, text=True)


def tool(name, *args):
    run = run_tool(name, *args)
    if run.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (name, run.returncode, run.stdout,
                                                        run.stderr))
    return run.stdout


def torchrun(processes, *args):
    """train.py under torchrun on this machine; its standard output (process 0's lines)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    # --redirects/--tee: PyTorch 1.13's torchrun fails on Python 3.11 with its default of no
    # redirection (fixed in 2.0); this sends each process's output to the console as it is.
    run = subprocess.run(
        [sys.executable, "-m", "torch.distributed.run", "--nproc_per_node", str(processes),
         "--master_addr", "127.0.0.1", "--master_port", str(port), "--redirects", "1",
         "--tee", "1", str(TOOLS / "train.py"), *map(str, args)],
        capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError("torchrun failed (%d):\n%s%s" % (run.returncode, run.stdout,
                                                              run.stderr))
    return run.stdout


def torchrun_machines(folders, *args):
    """train.py on as many simulated machines as folders, one process each (torchrun --nnodes,
    the machine of folders[i] given --node_rank i), each started in its folder, so a relative
    CHECKPOINT is a file of that machine alone. The standard output of each machine."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    runs = [subprocess.Popen(
        [sys.executable, "-m", "torch.distributed.run", "--nnodes", str(len(folders)),
         "--node_rank", str(i), "--nproc_per_node", "1", "--master_addr", "127.0.0.1",
         "--master_port", str(port), "--redirects", "1", "--tee", "1",
         str(TOOLS / "train.py"), *map(str, args)],
        cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        for i, folder in enumerate(folders)]
    outputs = [run.communicate() for run in runs]
    for run, (out, err) in zip(runs, outputs):
        if run.returncode != 0:
            raise AssertionError("torchrun failed (%d):\n%s%s" % (run.returncode, out, err))
    return [out for out, _ in outputs]


STEP_LINE = re.compile(r"step (\d+) epoch \d+\s+loss ([\d.]+)\s+lr ([\d.e+-]+)")
DEV_LINE = re.compile(r"dev \(\d+ utterances\) at step (\d+): syllable errors greedy ([\d.]+)%, "
                      r"beam ([\d.]+)%")


def logged_steps(log):
    """(step, loss, learning rate as printed) of every progress line."""
    return [(int(m[1]), float(m[2]), m[3]) for m in STEP_LINE.finditer(log)]


def checkpoint(path):
    return torch.load(path, map_location="cpu")


def transcribe(resources, wav):
    return subprocess.run([CLI, "transcribe", "--resources", str(resources), str(wav)],
                          capture_output=True, text=True)


def corpus_loss(path):
    """Mean CTC loss of a checkpoint's network on the training utterances as recorded."""
    net = networks.from_checkpoint(checkpoint(path)).eval()
    tokens = Tokens.load(CORPUS / "vocab.json")
    shards = train.Manifest(CORPUS / "train.jsonl")
    total = 0.0
    with torch.no_grad():
        for row in shards.rows:
            audio = train.louder(shards.audio(row))[None]
            labels = torch.tensor(tokens.encode(row[3]))
            total += train.ctc_loss(net(audio), torch.tensor([audio.shape[1]]), labels,
                                    torch.tensor([labels.numel()])).item()
    return total / len(shards.rows)


class DistributedTrainingTest(unittest.TestCase):
    def test_two_processes_train_resume_and_keep_the_best_on_dev(self):
        with tempfile.TemporaryDirectory() as tmp:
            tmp = Path(tmp)
            ckpt = tmp / "model.ckpt"
            common = [CORPUS / "train.jsonl", CORPUS / "vocab.json", ckpt, "--size", "small",
                      "--batch-seconds", "2", "--threads", "1", "--log-every", "1",
                      "--dev", CORPUS / "dev.jsonl", "--eval-minutes", "0.4", "--cli", CLI]
            log = torchrun(2, *common, "--minutes", "1")
            self.assertIn("training on cpu, 2 processes (gloo), float32", log)
            first = checkpoint(ckpt)["state"]
            self.assertGreaterEqual(first["elapsed"], 60.0)
            self.assertEqual(logged_steps(log)[-1][0], first["step"])

            # Dev every 0.4 minutes of training and at the end; the best is kept beside.
            evaluations = [(int(s), float(g), float(b)) for s, g, b in DEV_LINE.findall(log)]
            self.assertGreaterEqual(len(evaluations), 2)
            self.assertEqual(evaluations[-1][0], first["step"])
            best = checkpoint(train.best_path(ckpt))
            self.assertEqual(round(100 * best["state"]["best"]["ser_beam"], 1),
                             min(b for _, _, b in evaluations))
            self.assertEqual(best["state"]["step"], best["state"]["best"]["step"])

            # The best checkpoint, exported, measures on dev as evaluate.py measures it.
            resources = tmp / "best"
            tool("export_model.py", "--checkpoint", train.best_path(ckpt), "--vocab",
                 CORPUS / "vocab.json", "--out", resources)
            (resources / "syllable_pairs.tsv").write_bytes(
                (BUNDLED / "syllable_pairs.tsv").read_bytes())
            report = tmp / "dev.json"
            tool("evaluate.py", CORPUS / "dev.jsonl", resources, CLI, "--sentences", "0",
                 "--work", tmp / "eval", "--json", report)
            measured = json.loads(report.read_text("utf-8"))["conditions"]["all"]
            for key in ("ser_greedy", "ser_beam", "cer_greedy", "cer_beam"):
                self.assertAlmostEqual(measured[key], best["state"]["best"][key], places=9)

            # The last checkpoint exports and the recogniser loads it.
            tool("export_model.py", "--checkpoint", ckpt, "--vocab", CORPUS / "vocab.json",
                 "--out", tmp / "last")
            wav = next((Path(WORK.name) / "fleurs" / "audio" / "test").glob("*.wav"))
            run = transcribe(tmp / "last", wav)
            self.assertEqual(run.returncode, 0, run.stderr)

            # Resumed with a longer budget: the step count and the cosine go on from there.
            log = torchrun(2, *common, "--minutes", "1.5")
            self.assertIn("resumed at step %d" % first["step"], log)
            steps = logged_steps(log)
            self.assertEqual(steps[0][0], first["step"] + 1)
            self.assertEqual(steps[0][2], "%.2e" % train.learning_rate(first["elapsed"] / 90))
            second = checkpoint(ckpt)["state"]
            self.assertGreater(second["step"], first["step"])
            self.assertGreaterEqual(second["elapsed"], 90.0)
            self.assertGreaterEqual(second["epoch"], first["epoch"])
            self.assertLessEqual(second["best"]["ser_beam"], first["best"]["ser_beam"])

    def test_machines_resume_from_the_checkpoint_wherever_it_was_written(self):
        # Process 0 lands on machine 0, whose folder lacks the checkpoint that machine 1 holds
        # (c10d rendezvous may put process 0 on either machine from one run to the next).
        with tempfile.TemporaryDirectory() as tmp:
            tmp = Path(tmp)
            machines = [tmp / "machine0", tmp / "machine1"]
            for folder in machines:
                folder.mkdir()
            common = [CORPUS / "train.jsonl", CORPUS / "vocab.json", "model.ckpt", "--size",
                      "small", "--batch-seconds", "1.2", "--threads", "1", "--log-every", "1"]
            tool("train.py", *common[:2], machines[1] / "model.ckpt", *common[3:],
                 "--steps", "10")
            written = checkpoint(machines[1] / "model.ckpt")
            logs = torchrun_machines(machines, *common, "--steps", "14")
            self.assertIn("resuming from the checkpoint on the machine of process 1", logs[0])
            self.assertIn("resumed at step 10", logs[0])
            self.assertEqual(logged_steps(logs[0])[0][0], 11)
            self.assertEqual(logged_steps(logs[0])[0][2],
                             "%.2e" % train.learning_rate(10 / 14))
            resumed = checkpoint(machines[0] / "model.ckpt")
            self.assertEqual(resumed["state"]["step"], 14)
            self.assertEqual(resumed["state"]["steps"], 14)
            # machine 1's copy is as it was: only process 0 writes
            self.assertEqual(checkpoint(machines[1] / "model.ckpt")["state"], written["state"])

    def test_one_and_two_processes_learn_alike_from_the_same_samples(self):
        # Every utterance lasts 0.85 to 1.2 s: batches of 2.4 s hold two, of 1.2 s one, so a
        # step of one process and a step of two hear two utterances each.
        with tempfile.TemporaryDirectory() as tmp:
            tmp = Path(tmp)
            common = [CORPUS / "train.jsonl", CORPUS / "vocab.json"]
            options = ["--size", "small", "--steps", "60", "--seed", "3", "--threads", "1",
                       "--log-every", "1"]
            alone = tool("train.py", *common, tmp / "one.ckpt", *options,
                         "--batch-seconds", "2.4")
            torchrun(2, *common, tmp / "two.ckpt", *options, "--batch-seconds", "1.2")
            untrained = logged_steps(alone)[0][1]  # the first step's loss, before any update
            one, two = corpus_loss(tmp / "one.ckpt"), corpus_loss(tmp / "two.ckpt")
            # Both learn the utterances (below a tenth of the untrained loss, 16 for this seed)
            # and end within 6 % of it of each other (seen over seeds 1 to 6: 0.4 to 5.1 %,
            # 1.2 % for this seed; both runs are deterministic).
            self.assertLess(max(one, two), 0.1 * untrained)
            self.assertLess(abs(one - two), 0.06 * untrained, (one, two, untrained))


class FineTuningTest(unittest.TestCase):
    def test_output_classes_are_matched_by_their_text(self):
        state, source_vocab, size = train.load_source(BUNDLED)
        self.assertEqual(size, "large")
        # The corpus's vocabulary in an order of its own, one class the bundled model lacks and
        # one entry without text.
        vocab = Tokens.load(CORPUS / "vocab.json").vocab + ["\u1000\u103d\u1014\u103a\u1038",
                                                             None]
        torch.manual_seed(0)
        net = networks.build(len(vocab), size)
        fresh = net.out.weight.detach().clone(), net.out.bias.detach().clone()
        shared, new = train.transfer(net, state, source_vocab, vocab)
        where = {t: j for j, t in enumerate(source_vocab) if j and isinstance(t, str)}
        where[vocab[0]] = 0
        self.assertEqual(shared + new, len(vocab))
        self.assertEqual(shared, sum(1 for t in vocab if t in where))
        self.assertGreater(new, 1)
        for i, text in enumerate(vocab):
            j = where.get(text)
            with self.subTest(i=i, shared=j is not None):
                if j is not None:
                    self.assertTrue(torch.equal(net.out.weight[i], state["out.weight"][j]))
                    self.assertEqual(net.out.bias[i].item(), state["out.bias"][j].item())
                else:
                    self.assertTrue(torch.equal(net.out.weight[i], fresh[0][i]))
                    self.assertEqual(net.out.bias[i].item(), fresh[1][i].item())
        for name, value in net.state_dict().items():
            if not name.startswith("out."):
                self.assertTrue(torch.equal(value, state[name]), name)

    def test_fine_tuning_from_the_bundled_model_exports_and_loads(self):
        with tempfile.TemporaryDirectory() as tmp:
            tmp = Path(tmp)
            ckpt = tmp / "tuned.ckpt"
            log = tool("train.py", CORPUS / "train.jsonl", CORPUS / "vocab.json", ckpt,
                       "--init-from", BUNDLED / "MyanmarASR.mlmodelc", "--steps", "4",
                       "--freeze-front", "10", "--batch-seconds", "2.4", "--threads", "1")
            vocab = Tokens.load(CORPUS / "vocab.json").vocab
            source = json.loads((BUNDLED / "vocab.json").read_text("utf-8"))
            shared = sum(1 for i, t in enumerate(vocab) if i == 0 or t in source[1:])
            self.assertIn("%d classes shared, %d new" % (shared, len(vocab) - shared), log)
            self.assertIn("large model", log)

            tuned = checkpoint(ckpt)
            self.assertEqual(tuned["vocab"], vocab)
            bundled = train.load_source(BUNDLED)[0]
            held = [n for n in bundled if n.startswith(("subsample.", "front."))
                    or re.match(r"blocks\.[0-5]\.", n)]
            moved = [n for n in bundled if re.match(r"blocks\.(6|11)\.pointwise", n)]
            for name in held:  # frozen: weights and batch statistics alike
                self.assertTrue(torch.equal(tuned["model"][name], bundled[name]), name)
            for name in moved:
                self.assertFalse(torch.equal(tuned["model"][name], bundled[name]), name)

            # A fine-tuned checkpoint is itself a source, its classes named inside it.
            self.assertEqual(train.load_source(ckpt)[1:], (vocab, "large"))

            tool("export_model.py", "--checkpoint", ckpt, "--vocab", CORPUS / "vocab.json",
                 "--out", tmp / "model")
            run = transcribe(tmp / "model", BUNDLED / "demo" / "speech-3.wav")
            self.assertEqual(run.returncode, 0, run.stderr)


class AugmentationTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shards = train.Manifest(CORPUS / "train.jsonl")
        cls.tokens = Tokens.load(CORPUS / "vocab.json")
        cls.ids = [0, 3, 5]

    def batch(self, seed, extra):
        gen = torch.Generator().manual_seed(seed)
        return train.collate(self.shards, self.shards.rows, self.ids, self.tokens, gen, extra)

    def features(self, net, audio, masks):
        """The features the network's first layer receives in training."""
        seen = []
        hook = net.subsample.register_forward_hook(lambda m, i, o: seen.append(i[0]))
        with torch.no_grad():
            train.TrainingForward(net)(audio, masks)
        hook.remove()
        return seen[0]

    def test_spec_augment_masks_where_the_seed_says(self):
        net = networks.build(len(self.tokens.vocab), "small").eval()
        on = train.Augmentation(spec_augment=True)
        audio, lengths, _, _, masks = self.batch(5, on)
        again = self.batch(5, on)
        self.assertTrue(torch.equal(again[4], masks))
        self.assertTrue(torch.equal(again[0], audio))
        self.assertFalse(torch.equal(self.batch(6, on)[4], masks))

        frames = lengths // networks.HOP + 1
        for i, n in enumerate(frames.tolist()):
            with self.subTest(utterance=i):
                self.assertFalse(masks[i, :, n:].any())  # never on the padding
                whole_frames = masks[i, :, :n].all(dim=0)
                whole_bands = masks[i, :, :n].all(dim=1)
                self.assertTrue(torch.equal(masks[i, :, :n], whole_frames[None, :]
                                            | whole_bands[:, None]))
                self.assertLessEqual(int(whole_bands.sum()), 2 * train.FREQ_MASK_BANDS)
                self.assertLessEqual(int(whole_frames.sum()), max(1, n // 100) * (n // 10))

        feats = self.features(net, audio, masks)
        with torch.no_grad():
            plain = net.front(audio)
        self.assertTrue(torch.equal(feats[masks], torch.zeros(int(masks.sum()))))
        self.assertTrue(torch.equal(feats[~masks], plain[~masks]))

    def test_augmentation_left_off_changes_nothing(self):
        net = networks.build(len(self.tokens.vocab), "small").eval()
        default = self.batch(9, None)
        off = self.batch(9, train.Augmentation())
        for a, b in zip(default[:4], off[:4]):
            self.assertTrue(torch.equal(a, b))
        self.assertIsNone(off[4])
        with torch.no_grad():
            self.assertTrue(torch.equal(self.features(net, off[0], None), net.front(off[0])))
            self.assertTrue(torch.equal(train.TrainingForward(net)(off[0]), net(off[0])))
        # SpecAugment draws after the audio: the batch's audio is the same with it on.
        self.assertTrue(torch.equal(self.batch(9, train.Augmentation(spec_augment=True))[0],
                                    default[0]))

    def test_speed_perturbation_hears_three_speeds(self):
        extra = train.Augmentation(speed_perturb=True)
        x = 0.1 * torch.randn(16000, generator=torch.Generator().manual_seed(0))
        gen = torch.Generator().manual_seed(1)
        lengths = {train.augment(x, gen, extra).numel() for _ in range(40)}
        self.assertEqual(lengths, {math.ceil(16000 * 10 / 9), 16000, math.ceil(16000 * 10 / 11)})

    def test_recorded_noise_is_mixed_at_the_asked_level(self):
        with tempfile.TemporaryDirectory() as tmp:
            folder = Path(tmp)
            hum = 0.3 * np.sin(np.arange(8000) * 0.05).astype(np.float32)
            soundfile.write(folder / "hum.wav", np.stack([hum, hum], axis=1), 8000)
            (folder / "broken.wav").write_bytes(b"RIFF\0\0\0\0WAVEjunk" * 4)
            (folder / "notes.txt").write_text("not audio")
            told = io.StringIO()
            with contextlib.redirect_stderr(told):
                noise = train.NoiseFolder(folder)
            self.assertEqual([f[0].name for f in noise.files], ["hum.wav"])
            self.assertIn("skipped %s" % (folder / "broken.wav"), told.getvalue())
            piece = noise.piece(40000, random.Random(0))  # 2.5 s from a 1 s recording at 8 kHz
            self.assertEqual(piece.numel(), 40000)
            speech = 0.1 * torch.randn(40000, generator=torch.Generator().manual_seed(2))
            for snr in (5.0, 12.5, 20.0):
                with self.subTest(snr=snr):
                    added = train.mix_noise(speech, piece, snr) - speech
                    measured = 10 * math.log10(speech.pow(2).mean() / added.pow(2).mean())
                    self.assertAlmostEqual(measured, snr, places=3)

    def test_a_noise_folder_without_recordings_is_an_error(self):
        with tempfile.TemporaryDirectory() as tmp:
            (Path(tmp) / "broken.flac").write_bytes(b"fLaC" + b"\0" * 30)
            with self.assertRaises(SystemExit) as caught, \
                    contextlib.redirect_stderr(io.StringIO()):
                train.NoiseFolder(Path(tmp))
            self.assertIn("no readable noise recording", str(caught.exception))


class DeviceAndPrecisionTest(unittest.TestCase):
    def test_devices_and_precisions_are_chosen_as_asked(self):
        cpu, gpu = torch.device("cpu"), torch.device("cuda", 0)
        cases = [("auto", cpu, None), ("fp32", cpu, None), ("bf16", cpu, torch.bfloat16),
                 ("fp16", cpu, SystemExit), ("auto", gpu, torch.float16),
                 ("fp16", gpu, torch.float16), ("fp32", gpu, None)]
        for name, device, want in cases:
            with self.subTest(precision=name, device=device.type):
                if want is SystemExit:
                    self.assertRaises(SystemExit, train.pick_precision, name, device)
                else:
                    self.assertEqual(train.pick_precision(name, device), want)
        self.assertEqual(train.pick_device("cpu"), cpu)
        if not torch.cuda.is_available():
            self.assertEqual(train.pick_device("auto"), cpu)
            with self.assertRaises(SystemExit) as caught:
                train.pick_device("cuda")
            self.assertIn("no GPU", str(caught.exception))
        self.assertFalse(train.grad_scaler(False).is_enabled())

    def test_bfloat16_autocast_on_the_cpu(self):
        tokens = Tokens.load(CORPUS / "vocab.json")
        shards = train.Manifest(CORPUS / "train.jsonl")
        net = networks.build(len(tokens.vocab), "small").to(train.pick_device("cpu"))
        audio, lengths, labels, label_lengths, _ = train.collate(
            shards, shards.rows, [1, 2], tokens, torch.Generator().manual_seed(0))
        dtypes = {}
        layers = {"front": net.front, "subsampling convolution": net.subsample[0],
                  "block": net.blocks[3], "output": net.out}
        for name, layer in layers.items():
            layer.register_forward_hook(
                lambda m, i, o, name=name: dtypes.__setitem__(name, o.dtype))
        logits = train.TrainingForward(net, torch.bfloat16)(audio)
        self.assertEqual(dtypes, {"front": torch.float32, "subsampling convolution":
                                  torch.bfloat16, "block": torch.bfloat16,
                                  "output": torch.bfloat16})
        self.assertEqual(logits.dtype, torch.float32)
        loss = train.ctc_loss(logits, lengths, labels, label_lengths)
        self.assertEqual(loss.dtype, torch.float32)
        self.assertTrue(torch.isfinite(loss))
        loss.backward()
        for name, p in net.named_parameters():
            self.assertEqual(p.dtype, torch.float32, name)
            self.assertEqual(p.device.type, "cpu", name)
            self.assertTrue(torch.isfinite(p.grad).all(), name)

    def test_a_bfloat16_run_exports_and_loads(self):
        with tempfile.TemporaryDirectory() as tmp:
            tmp = Path(tmp)
            log = tool("train.py", CORPUS / "train.jsonl", CORPUS / "vocab.json", tmp / "c",
                       "--device", "cpu", "--precision", "bf16", "--steps", "3",
                       "--batch-seconds", "2.4", "--threads", "1")
            self.assertIn("training on cpu, 1 process, bfloat16 autocast", log)
            self.assertTrue(all(v.dtype in (torch.float32, torch.int64)
                                for v in checkpoint(tmp / "c")["model"].values()))
            tool("export_model.py", "--checkpoint", tmp / "c", "--vocab", CORPUS / "vocab.json",
                 "--out", tmp / "model")
            run = transcribe(tmp / "model", BUNDLED / "demo" / "speech-1.wav")
            self.assertEqual(run.returncode, 0, run.stderr)


class BadStartTest(unittest.TestCase):
    def test_a_bad_start_is_a_clear_error(self):
        with tempfile.TemporaryDirectory() as tmp:
            tmp = Path(tmp)
            corrupt = tmp / "corrupt.ckpt"
            corrupt.write_bytes(b"PK\3\4 not a checkpoint")
            old = tmp / "old.ckpt"  # a checkpoint from before checkpoints named their classes
            net = networks.build(len(Tokens.load(CORPUS / "vocab.json").vocab), "small")
            torch.save({"model": net.state_dict(), "classes": len(net.out.bias), "size": "small"},
                       old)
            stepped = tmp / "stepped.ckpt"
            tool("train.py", CORPUS / "train.jsonl", CORPUS / "vocab.json", stepped,
                 "--steps", "1", "--batch-seconds", "2.4", "--threads", "1")
            empty = tmp / "empty"
            empty.mkdir()
            broken = tmp / "broken.jsonl"
            broken.write_text('{"text": "\u1000", "audio": ', "utf-8")
            cases = [
                ("no GPU", ["--device", "cuda"], "no GPU"),
                ("fp16 on the CPU", ["--device", "cpu", "--precision", "fp16"], "needs a GPU"),
                ("missing source", ["--init-from", tmp / "nothing"], "no such file or folder"),
                ("corrupt source", ["--init-from", corrupt], "cannot be read"),
                ("folder without a model", ["--init-from", empty], "no MyanmarASR.mlmodelc"),
                ("source without class names", ["--init-from", old], "--init-vocab"),
                ("source of another size", ["--init-from", BUNDLED, "--size", "small"],
                 "large network, not --size small"),
                ("vocabulary without its source", ["--init-vocab", CORPUS / "vocab.json"],
                 "--init-vocab goes with --init-from"),
                ("no noise recordings", ["--noise-dir", empty], "no readable noise"),
                ("unreadable SNR range", ["--noise-snr", "loud"], "--noise-snr"),
                ("missing dev manifest", ["--dev", tmp / "dev.jsonl"], "no such file"),
                ("missing ruvelo-cli", ["--dev", CORPUS / "dev.jsonl", "--cli", tmp / "cli"],
                 "no such program"),
                ("unreadable dev manifest", ["--dev", broken, "--cli", CLI],
                 "cannot be read as a manifest"),
                ("a step schedule resumed in minutes", ["--minutes", "1"],
                 "counts its schedule in steps"),
                ("unreadable training manifest", [], "cannot be read as training data"),
                ("unreadable vocabulary", [], "broken.jsonl: "),
            ]
            for name, options, message in cases:
                with self.subTest(name):
                    target = stepped if "resumed" in name else tmp / "new.ckpt"
                    data = broken if "training manifest" in name else CORPUS / "train.jsonl"
                    vocab = broken if "vocabulary" in name else CORPUS / "vocab.json"
                    run = run_tool("train.py", data, vocab, target, "--threads", "1", *options)
                    self.assertNotEqual(run.returncode, 0)
                    self.assertIn(message, run.stderr)
                    self.assertNotIn("Traceback", run.stderr)
                    self.assertFalse((tmp / "new.ckpt").exists())
            run = run_tool("train.py", CORPUS / "train.jsonl", CORPUS / "vocab.json", corrupt)
            self.assertIn("cannot be read as a train.py checkpoint", run.stderr)
            self.assertNotIn("Traceback", run.stderr)


if __name__ == "__main__":
    CLI = sys.argv.pop(1)
    unittest.main()
