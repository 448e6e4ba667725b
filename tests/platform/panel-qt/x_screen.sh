#!/usr/bin/env bash
# Runs a command on a private virtual X screen (Xvfb, 1280 x 800, 24 bits) with DISPLAY set to it,
# with or without a compositing manager (xcompmgr) drawing it, and on a private session bus as in a
# user's session (without one, Qt's D-Bus thread has libdbus try to autolaunch a bus, and libdbus
# leaks a read buffer when that fails). Every process started here is stopped by its id afterwards;
# dbus-run-session stops its bus.
# Usage: x_screen.sh --compositor|--no-compositor COMMAND [ARGUMENT...]
set -euo pipefail
mode=$1
shift

root=$(mktemp -d /tmp/ruvelo-x-screen.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the pipe.
mkfifo "$root/display"
exec {displayfd}<>"$root/display"
Xvfb -displayfd "$displayfd" -nolisten tcp -screen 0 1280x800x24 +extension Composite \
  >"$root/xvfb.log" 2>&1 &
pids+=($!)
number=""
read -r -t 10 number <&"$displayfd" || true
if [[ -z "$number" ]]; then
  echo "Xvfb did not start" >&2
  cat "$root/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$number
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
