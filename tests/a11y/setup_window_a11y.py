"""The setup window as a screen-reader user meets it (run inside a11y_session.sh): every action a
named, focusable control; every text a static text, a how-to row as one sentence; the keyboard
focus on the main control when the window opens; Tab through every control in reading order;
Return installs, and the focus stays on a control of the new state.
Usage: setup_window_a11y.py RUVELO_PROGRAM"""

import subprocess
import sys
import unittest

import pyatspi

import atspi_view as view

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else None


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


class SetupWindowTest(unittest.TestCase):
    def setUp(self):
        self.program = subprocess.Popen([PROGRAM])
        self.app = view.wait_for(lambda: view.application("Ruvelo"), 30, "the setup window")
        view.wait_for(lambda: view.focused(self.app), 15, "a focused control")

    def tearDown(self):
        self.program.terminate()
        self.program.wait(timeout=30)

    def tab_cycle(self):
        """The controls Tab reaches from the focused one until it comes back to it."""
        start = view.focused(self.app)
        reached = [start]
        for _ in range(12):
            xdotool("key", "Tab")
            view.wait_for(lambda: view.focused(self.app) != reached[-1], 5,
                          f"Tab to move on from {reached[-1]}")
            now = view.focused(self.app)
            if now == start:
                return reached
            reached.append(now)
        self.fail(f"Tab never came back to {start}: {reached}")

    def assert_tab_reaches_every_control_in_order(self):
        controls = view.visible_controls(self.app)
        cycle = self.tab_cycle()
        first = controls.index(cycle[0])
        self.assertEqual(cycle, controls[first:] + controls[:first])

    def main_action(self):
        """The window's one push button: Install Ruvelo, or Turn On Ruvelo where the system
        package provides Ruvelo."""
        buttons = [c for c in view.visible_controls(self.app) if c[0] == "push button"]
        self.assertEqual(len(buttons), 1, view.visible_controls(self.app))
        self.assertIn(buttons[0][1], ("Install Ruvelo", "Turn On Ruvelo"))
        return buttons[0]

    def test_not_installed_window_reads_and_tabs_in_order(self):
        self.assertEqual(view.focused(self.app), self.main_action(),
                         "the main action has the focus when the window opens")
        controls = view.visible_controls(self.app)
        for control in [("link", "Show Keyboard Layout"), ("link", "ruvelo.org")]:
            self.assertIn(control, controls)
        texts = view.texts(self.app)
        self.assertIn("Ruvelo", texts)
        self.assertIn("Adds Ruvelo to your input menu. Nothing is sent anywhere.", texts)
        # Each how-to row is one sentence, not a text per word.
        voice = [t for t in texts if "Alt+V" in t]
        self.assertEqual(len(voice), 1, texts)
        self.assertIn("Return", voice[0])
        self.assertTrue(any(t.startswith("Voice typing uses") for t in texts), texts)
        self.assert_tab_reaches_every_control_in_order()

    def test_return_installs_and_the_focus_stays_on_a_control(self):
        action = self.main_action()
        self.assertEqual(view.focused(self.app), action)
        xdotool("key", "Return")
        # Without an IBus daemon the install says what is missing; the window then shows Ruvelo
        # installed (Uninstall, or Turn Off for the package's Ruvelo).
        view.wait_for(lambda: {("link", "Uninstall"), ("link", "Turn Off")} &
                      set(view.visible_controls(self.app)), 60, "the installed state")
        view.wait_for(lambda: view.focused(self.app) in view.visible_controls(self.app), 5,
                      "the focus on a control of the new state")
        self.assert_tab_reaches_every_control_in_order()
        # What happened is read out as text.
        self.assertTrue(any(len(t) > 20 for t in view.texts(self.app) if "IBus" in t),
                        view.texts(self.app))


if __name__ == "__main__":
    unittest.main(verbosity=2)
