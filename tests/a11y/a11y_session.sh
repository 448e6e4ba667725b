#!/usr/bin/env bash
# Runs a command on a private desktop that a screen reader could read: Xvfb with openbox, a private
# D-Bus session bus, and the accessibility bus (at-spi-bus-launcher, with accessibility turned on
# as a desktop does when a screen reader runs), in a temporary HOME. Programs find the
# accessibility bus through org.a11y.Bus on the session bus, as on a desktop. Exits 77 (skipped)
# when a program this needs is missing. Every process started here is stopped by its id.
# Usage: a11y_session.sh COMMAND [ARGUMENT...]
set -euo pipefail
# shellcheck source=../support/session_helpers.sh
source "$(dirname "$0")/../support/session_helpers.sh"
launcher=/usr/libexec/at-spi-bus-launcher
skip_unless_installed Xvfb openbox dbus-run-session xdotool "$launcher"
if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  echo "python3-pyatspi is not installed: skipped" >&2
  exit 77
fi

if [[ "${1:-}" != --inside ]]; then
  root=$(mktemp -d /tmp/ruvelo-a11y.XXXXXX)
  status=0
  RUVELO_A11Y_ROOT=$root dbus-run-session -- "$0" --inside "$@" || status=$?
  rm -rf "$root"
  exit $status
fi
shift
root=$RUVELO_A11Y_ROOT
use_private_home "$root"
export GSETTINGS_BACKEND=memory QT_QUICK_BACKEND=software
unset QT_QPA_PLATFORM WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS IBUS_ADDRESS

pids=()
trap stop_pids EXIT

start_xvfb "$root" 1280x800
pids+=("$xvfb_pid")
if [[ -z $xvfb_display ]]; then
  echo "the X server did not start" >&2
  cat "$root/server.log" >&2
  exit 1
fi
export DISPLAY=$xvfb_display
openbox >"$root/openbox.log" 2>&1 &
pids+=($!)

# The accessibility bus and its registry; then accessibility is switched on, as GNOME does for Orca.
"$launcher" --launch-immediately >"$root/launcher.log" 2>&1 &
pids+=($!)
ready=0
for _ in $(seq 100); do
  if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
       >/dev/null 2>&1; then ready=1; break; fi
  sleep 0.05
done
if ((!ready)); then
  echo "the accessibility bus did not start" >&2
  cat "$root/launcher.log" >&2
  exit 1
fi
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true \
  >/dev/null

status=0
"$@" || status=$?
# The registry daemon was started by the accessibility bus; it ends with it.
exit $status
