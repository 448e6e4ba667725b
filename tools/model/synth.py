"""Burmese speech from espeak-ng through its library interface (one process, many utterances).

Usage as a module:
    synth = Synthesiser()
    samples = synth.speak("မင်္ဂလာပါ", voice="my+m3", rate=170, pitch=50)  # float32, 16 kHz
"""

import ctypes
import ctypes.util

import numpy as np
import torch
import torchaudio.functional as AF

AUDIO_OUTPUT_SYNCHRONOUS = 2
ESPEAK_CHARS_UTF8 = 1
POS_CHARACTER = 1
ESPEAK_RATE, ESPEAK_VOLUME, ESPEAK_PITCH, ESPEAK_RANGE = 1, 2, 3, 4
SAMPLE_RATE = 16000
MAX_PIECE = 36

_CALLBACK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(ctypes.c_short), ctypes.c_int,
                             ctypes.c_void_p)


class Synthesiser:
    """One espeak-ng instance. Not thread-safe (espeak-ng keeps global state)."""

    def __init__(self):
        self._lib = ctypes.CDLL(ctypes.util.find_library("espeak-ng") or "libespeak-ng.so.1")
        lib = self._lib
        lib.espeak_Initialize.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
        lib.espeak_SetSynthCallback.argtypes = [_CALLBACK]
        lib.espeak_SetVoiceByName.argtypes = [ctypes.c_char_p]
        lib.espeak_SetParameter.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int]
        lib.espeak_Synth.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_uint, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_void_p, ctypes.c_void_p]
        rate = self._lib.espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, None, 0)
        if rate <= 0:
            raise RuntimeError("espeak-ng failed to initialise")
        self.native_rate = rate
        self._chunks = []

        def collect(wav, count, _events):
            if count > 0:
                self._chunks.append(np.ctypeslib.as_array(wav, shape=(count,)).copy())
            return 0

        self._callback = _CALLBACK(collect)  # keep a reference for the library's lifetime
        self._lib.espeak_SetSynthCallback(self._callback)
        self._voice = None

    def speak(self, text, voice="my", rate=175, pitch=50, pitch_range=50):
        """Samples of `text` spoken with the given voice (for example "my+f2"), float32 16 kHz.

        espeak-ng 1.51 overruns a buffer (and aborts the process) on some long Burmese clauses,
        so the text is spoken in pieces of at most MAX_PIECE characters cut at spaces, one after
        the other. Callers that must survive the rare abort that remains use `serve` in a child
        process (see speak_all).
        """
        pieces, current = [], ""
        for word in text.split():
            if current and len(current) + 1 + len(word) > MAX_PIECE:
                pieces.append(current)
                current = word
            else:
                current = word if not current else current + " " + word
        if current:
            pieces.append(current)
        audio = [self._speak_piece(p, voice, rate, pitch, pitch_range) for p in pieces]
        return np.concatenate(audio) if audio else np.zeros(0, dtype=np.float32)

    def _speak_piece(self, text, voice, rate, pitch, pitch_range):
        if voice != self._voice:
            if self._lib.espeak_SetVoiceByName(voice.encode()) != 0:
                raise ValueError("espeak-ng has no voice " + voice)
            self._voice = voice
        self._lib.espeak_SetParameter(ESPEAK_RATE, int(rate), 0)
        self._lib.espeak_SetParameter(ESPEAK_PITCH, int(pitch), 0)
        self._lib.espeak_SetParameter(ESPEAK_RANGE, int(pitch_range), 0)
        self._chunks = []
        data = text.encode("utf-8") + b"\0"
        status = self._lib.espeak_Synth(data, len(data), 0, POS_CHARACTER, 0, ESPEAK_CHARS_UTF8,
                                        None, None)
        if status != 0:
            raise RuntimeError("espeak_Synth failed with status %d" % status)
        if not self._chunks:
            return np.zeros(0, dtype=np.float32)
        pcm = np.concatenate(self._chunks).astype(np.float32) / 32768.0
        return AF.resample(torch.from_numpy(pcm), self.native_rate, SAMPLE_RATE).numpy()


def serve():
    """Child-process loop: one JSON job per stdin line (text, voice, rate, pitch, range); for each,
    writes a little-endian uint32 sample count and that many int16 samples to stdout."""
    import json
    import struct
    import sys
    synth = Synthesiser()
    out = sys.stdout.buffer
    for line in sys.stdin:
        job = json.loads(line)
        samples = synth.speak(job["text"], job["voice"], job["rate"], job["pitch"], job["range"])
        pcm = np.clip(np.round(samples * 32767), -32768, 32767).astype("<i2")
        out.write(struct.pack("<I", len(pcm)))
        out.write(pcm.tobytes())
        out.flush()


def speak_all(jobs):
    """int16 samples for each job (a dict as for `serve`), or None for a job on which espeak-ng
    aborted. Runs the synthesiser in a child process and restarts it after an abort."""
    import json
    import struct
    import subprocess
    import sys
    import tempfile
    results = []
    while len(results) < len(jobs):
        with tempfile.TemporaryFile("w+", encoding="utf-8") as todo:
            for job in jobs[len(results):]:
                todo.write(json.dumps(job, ensure_ascii=False) + "\n")
            todo.seek(0)
            child = subprocess.Popen([sys.executable, __file__, "--serve"], stdin=todo,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            while True:
                head = child.stdout.read(4)
                if len(head) < 4:
                    break
                count = struct.unpack("<I", head)[0]
                results.append(np.frombuffer(child.stdout.read(2 * count), dtype="<i2"))
            if child.wait() != 0 and len(results) < len(jobs):
                results.append(None)  # the job it died on
    return results


if __name__ == "__main__":
    import sys
    if sys.argv[1:] == ["--serve"]:
        serve()
