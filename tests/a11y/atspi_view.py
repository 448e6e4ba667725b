"""What a screen reader sees of Ruvelo's windows: the accessibility tree of an application as
AT-SPI gives it to Orca, the focused object, and the events that Orca speaks on."""

import time

import pyatspi
from gi.repository import GLib

CONTROL_ROLES = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_LINK, pyatspi.ROLE_CHECK_BOX)


def pump(seconds):
    """Lets AT-SPI deliver what has arrived, for `seconds`."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        time.sleep(0.01)


def wait_for(condition, timeout, what):
    """Pumps until condition() is true; fails with `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        pump(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def descendants(accessible):
    """Every object below `accessible`, in reading (tree) order."""
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def application(name):
    """The application called `name` on the accessibility bus, or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == name:
            return app
    return None


def has(accessible, state):
    return accessible.getState().contains(state)


def showing(accessible):
    return has(accessible, pyatspi.STATE_SHOWING)


def visible_controls(app):
    """The controls a keyboard user can reach, in reading order: (role name, name)."""
    return [(a.getRoleName(), a.name) for a in descendants(app)
            if a.getRole() in CONTROL_ROLES and showing(a) and has(a, pyatspi.STATE_FOCUSABLE)]


def texts(app):
    """The names of the static texts that are shown."""
    return [a.name for a in descendants(app) if a.getRole() == pyatspi.ROLE_LABEL and showing(a)]


def focused(app):
    """(role name, name) of the object with the keyboard focus, or None."""
    for accessible in descendants(app):
        if has(accessible, pyatspi.STATE_FOCUSED):
            return (accessible.getRoleName(), accessible.name)
    return None


class Announcements:
    """The notifications shown in an application, as Orca speaks them: the name of each object of
    the notification role at the moment it is shown."""

    def __init__(self, app_name):
        self.app_name = app_name
        self.spoken = []
        pyatspi.Registry.registerEventListener(self._showing, "object:state-changed:showing")

    def _showing(self, event):
        try:
            source = event.source
            # A notification whose text is already gone says nothing.
            if (event.detail1 == 1 and source.getRole() == pyatspi.ROLE_NOTIFICATION
                    and source.getApplication().name == self.app_name and source.name):
                self.spoken.append(source.name)
        except Exception:  # an object gone before its event was read
            pass
