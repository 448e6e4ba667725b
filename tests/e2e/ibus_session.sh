#!/usr/bin/env bash
# Runs a command inside a private, isolated IBus: a temporary HOME with fresh XDG folders, its own
# D-Bus session bus (dbus-run-session) and an ibus-daemon without panel, emoji extension, config or
# cache that finds components only in COMPONENT_DIR (a folder, or folders separated by colons). Qt
# runs offscreen (or, with RUVELO_E2E_NO_DISPLAY set, has no platform at all; with
# RUVELO_E2E_DISPLAY set to an X display that the caller started, the daemon, the input method it
# starts and the command run on that display, and Qt chooses its platform as it does on a desktop). The command sees
# RUVELO_E2E_DAEMON_READY_NS, the CLOCK_MONOTONIC time (ns) at which the daemon answered first.
# Afterwards the input method the daemon started is sent SIGTERM and must end on it, and its voice
# companion (its child) must end with it; then the daemon is stopped. Every process is stopped by
# its id.
# Usage: ibus_session.sh COMPONENT_DIR COMMAND [ARGUMENT...]
set -euo pipefail
# shellcheck source=../support/session_helpers.sh
source "$(dirname "$0")/../support/session_helpers.sh"
component_dir=$1
shift

root=$(mktemp -d /tmp/ruvelo-ibus-e2e.XXXXXX)
trap 'rm -rf "$root"' EXIT

use_private_home "$root"
export XDG_DATA_DIRS=$root/share
mkdir -p "$XDG_DATA_DIRS"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software GSETTINGS_BACKEND=memory
# RUVELO_E2E_NO_DISPLAY: no Qt platform at all, as on a machine without a display.
[[ -z "${RUVELO_E2E_NO_DISPLAY:-}" ]] || unset QT_QPA_PLATFORM
export IBUS_COMPONENT_PATH=$component_dir
unset DISPLAY WAYLAND_DISPLAY IBUS_ADDRESS QT_NO_GLIB
if [[ -n "${RUVELO_E2E_DISPLAY:-}" ]]; then
  unset QT_QPA_PLATFORM QT_QUICK_BACKEND
  export DISPLAY=$RUVELO_E2E_DISPLAY
fi

session() {
  set -uo pipefail
  ibus-daemon --panel=disable --emoji-extension=disable --config=disable --cache=none \
    >"$root/daemon.log" 2>&1 &
  local daemon=$!
  local ready=0
  for _ in $(seq 200); do
    if ibus address >/dev/null 2>&1 && ibus list-engine >/dev/null 2>&1; then ready=1; break; fi
    sleep 0.05
  done
  local status=1
  if ((ready)); then
    RUVELO_E2E_DAEMON_READY_NS=$(python3 -c 'import time; print(time.monotonic_ns())')
    export RUVELO_E2E_DAEMON_READY_NS
    "$@" && status=0 || status=$?
  else
    echo "the IBus daemon did not start" >&2
    cat "$root/daemon.log" >&2
  fi

  # The input methods the daemon started are its children.
  local engines
  engines=$(cat /proc/"$daemon"/task/*/children 2>/dev/null || true)
  for pid in $engines; do
    local companions stopped=0
    companions=$(cat /proc/"$pid"/task/*/children 2>/dev/null || true)
    terminate_process "$pid" "input method process" || stopped=$?
    ((stopped != 2)) || continue
    ((stopped == 0)) || status=1
    # shellcheck disable=SC2086  # one process id a word
    expect_companions_ended "its input method" $companions || status=1
  done
  kill -TERM "$daemon" 2>/dev/null || true
  wait "$daemon" 2>/dev/null || true
  return $status
}
export -f session
export root
dbus-run-session -- bash -c 'session "$@"' session "$@" 2> >(grep -v -e 'org.freedesktop.portal' \
  -e 'org.freedesktop.systemd1' -e 'Failed to set fd limit' -e 'Not connected to the ibus bus' \
  -e '^portal is not running' >&2)
