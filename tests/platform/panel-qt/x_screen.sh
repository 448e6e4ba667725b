#!/usr/bin/env bash
# Runs a command on a private virtual X screen (Xvfb, 1280 x 800, 24 bits) with DISPLAY set to it,
# with or without a compositing manager (xcompmgr) drawing it, and on a private session bus as in a
# user's session (without one, Qt's D-Bus thread has libdbus try to autolaunch a bus, and libdbus
# leaks a read buffer when that fails). Every process started here is stopped by its id afterwards;
# dbus-run-session stops its bus.
# Usage: x_screen.sh --compositor|--no-compositor COMMAND [ARGUMENT...]
set -euo pipefail
# shellcheck source=../../support/session_helpers.sh
source "$(dirname "$0")/../../support/session_helpers.sh"
mode=$1
shift

root=$(mktemp -d /tmp/ruvelo-x-screen.XXXXXX)
pids=()
cleanup() {
  stop_pids
  rm -rf "$root"
}
trap cleanup EXIT

start_xvfb "$root" 1280x800 +extension Composite
pids+=("$xvfb_pid")
if [[ -z $xvfb_display ]]; then
  echo "Xvfb did not start" >&2
  cat "$root/server.log" >&2
  exit 1
fi
export DISPLAY=$xvfb_display
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

case $mode in
  --compositor)
    xcompmgr >"$root/xcompmgr.log" 2>&1 &
    pids+=($!)
    export RUVELO_X_SCREEN_COMPOSITOR=1
    ;;
  --no-compositor)
    export RUVELO_X_SCREEN_COMPOSITOR=0
    ;;
  *)
    echo "usage: x_screen.sh --compositor|--no-compositor COMMAND [ARGUMENT...]" >&2
    exit 2
    ;;
esac

status=0
dbus-run-session -- "$@" || status=$?
exit $status
