"""The voice panel and the layout window as a screen-reader user meets them (run inside
a11y_session.sh): during a dictation with the file capture the panel exposes its title, subtitle
and live preview, each phase is announced once and the preview's growth never; the panel takes no
keyboard focus; once it closes nothing dictated is left in the tree. The layout window names each
key with the text it types.
Usage: panel_a11y.py DRIVER COMPANION_PROGRAM"""

import fcntl
import os
import subprocess
import sys
import unittest

import pyatspi

import atspi_view as view

DRIVER, COMPANION = (sys.argv.pop(1), sys.argv.pop(1)) if len(sys.argv) > 2 else (None, None)


class Companion:
    """RuveloVoice, with the driver speaking for the input method."""

    def __init__(self, environment=None):
        self.process = subprocess.Popen([DRIVER, COMPANION], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, bufsize=1,
                                        env={**os.environ, **(environment or {})})
        flags = fcntl.fcntl(self.process.stdout, fcntl.F_GETFL)
        fcntl.fcntl(self.process.stdout, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        self.lines = []
        self.pending = ""

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def read(self):
        try:
            chunk = self.process.stdout.read()
        except (BlockingIOError, TypeError):
            chunk = None
        if chunk:
            self.pending += chunk
            *complete, self.pending = self.pending.split("\n")
            self.lines += complete
        return self.lines

    def wait_line(self, prefix, timeout=30):
        return view.wait_for(lambda: next((l for l in self.read() if l.startswith(prefix)), None),
                             timeout, f"the companion to report '{prefix}'")

    def quit(self):
        self.send("quit")
        self.process.wait(timeout=30)
        self.process.stdin.close()
        self.process.stdout.close()


def named(app, role, test):
    return [a.name for a in view.descendants(app) if a.getRole() == role and test(a.name)]


class CompanionCase(unittest.TestCase):
    """A companion started for each test, with its announcements recorded."""
    environment = None

    def setUp(self):
        self.companion = Companion(self.environment)
        self.companion.wait_line("hello")
        self.app = view.wait_for(lambda: view.application("RuveloVoice"), 30,
                                 "the companion on the accessibility bus")
        self.announcements = view.Announcements("RuveloVoice")

    def tearDown(self):
        self.companion.quit()

    def panel_labels(self):
        return view.texts(self.app)


class PanelTest(CompanionCase):
    def test_a_dictation_is_read_and_announced_phase_by_phase(self):
        self.companion.send("start")
        self.companion.wait_line("phase 1 listening")
        view.wait_for(lambda: self.announcements.spoken, 10, "the listening phase announced")
        listening = self.announcements.spoken[0]
        self.assertTrue(listening, "an announcement says something")
        # The title and subtitle are there to read, as texts of the panel.
        labels = self.panel_labels()
        self.assertTrue(any(label and label in listening for label in labels), (labels, listening))
        # The preview grows while the tone sample plays.
        previews = []

        def preview_seen():
            texts = [t for t in self.panel_labels() if t and t not in listening]
            previews.extend(t for t in texts if t not in previews)
            return previews
        view.wait_for(preview_seen, 20, "the live preview")
        view.pump(2)
        preview_seen()
        self.companion.send("finish")
        final = self.companion.wait_line("final ")[len("final "):]
        self.companion.wait_line("phase 2 idle")
        view.pump(1.5)

        spoken = self.announcements.spoken
        print(f"announced {spoken}; previews {previews}; final {final!r}", file=sys.stderr)
        self.assertEqual(len(spoken), len(set(spoken)), f"each phase announced once: {spoken}")
        self.assertLessEqual(len(spoken), 3, f"listening, writing and at most a message: {spoken}")
        for text in previews:
            self.assertFalse(any(text in s for s in spoken if text), (text, spoken))
        # The panel never took the keyboard focus.
        self.assertIsNone(view.focused(self.app))
        # Nothing dictated stays readable once the panel has closed.
        self.assertTrue(final)
        everything = [a.name for a in view.descendants(self.app)] + \
                     [a.description for a in view.descendants(self.app)]
        for text in [final] + previews:
            self.assertFalse([n for n in everything if text in n or n in text and n],
                             f"{text!r} is still exposed")

    def test_the_layout_window_names_each_key_with_its_text(self):
        self.companion.send("layout")
        keys = view.wait_for(lambda: named(self.app, pyatspi.ROLE_LABEL,
                                           lambda n: n.startswith("Q ")), 20,
                             "the layout window's keys")
        self.assertEqual(keys, ["Q \u1006"])
        key = next(a for a in view.descendants(self.app) if a.name == "Q \u1006")
        self.assertEqual(key.description, "\u1008", "the Shift layer's text")
        shift = named(self.app, pyatspi.ROLE_CHECK_BOX, lambda n: n == "Shift")
        self.assertEqual(shift, ["Shift"])
        self.assertTrue(named(self.app, pyatspi.ROLE_PUSH_BUTTON, lambda n: n == "Close"))


class MessageTest(CompanionCase):
    # A microphone that cannot be opened: the capture file is not there.
    environment = {"RUVELO_TEST_CAPTURE_FILE": "/nonexistent/microphone.wav"}

    def test_a_message_is_announced_once_and_readable(self):
        self.companion.send("start")
        self.companion.wait_line("phase 1 message")
        view.wait_for(lambda: self.announcements.spoken, 10, "the message announced")
        view.pump(2)
        self.assertEqual(len(self.announcements.spoken), 1, self.announcements.spoken)
        labels = self.panel_labels()
        self.assertTrue(any(label and label in self.announcements.spoken[0] for label in labels),
                        (labels, self.announcements.spoken))
        self.companion.send("cancel")
        self.companion.wait_line("phase 2 idle")


if __name__ == "__main__":
    unittest.main(verbosity=2)
