#!/usr/bin/env bash
# Runs a command in a private GNOME Shell session on Wayland: a temporary HOME with fresh XDG
# folders, its own session bus (dbus-run-session) and system bus (GNOME Shell stops in its
# login-manager code without one), settings in a key file with Ruvelo as the only input source,
# and `gnome-shell --headless --wayland --virtual-monitor 1280x800`, which starts its own IBus
# daemon finding components in COMPONENT_DIRS (folders separated by colons). The command runs once
# the Wayland display is up and GNOME Shell has chosen Ruvelo, with WAYLAND_DISPLAY set. Every
# process is stopped by its id. Exits 77 (skipped) when GNOME Shell is not installed.
# Usage: gnome_shell_session.sh COMPONENT_DIRS COMMAND [ARGUMENT...]
set -euo pipefail
# shellcheck source=../support/session_helpers.sh
source "$(dirname "$0")/../support/session_helpers.sh"
[[ -x /usr/bin/gnome-shell ]] || { echo "needs gnome-shell" >&2; exit 77; }
component_dirs=$1
shift

root=$(mktemp -d /tmp/ruvelo-gnome-e2e.XXXXXX)
trap 'rm -rf "$root"' EXIT

use_private_home "$root"
export XDG_DATA_DIRS=/usr/local/share:/usr/share
export GSETTINGS_BACKEND=keyfile IBUS_COMPONENT_PATH=$component_dirs LANG=C.UTF-8 NO_AT_BRIDGE=1
# What gnome-session tells the programs of a GNOME session on Wayland, GNOME Shell among them.
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
unset DISPLAY WAYLAND_DISPLAY IBUS_ADDRESS GTK_IM_MODULE QT_IM_MODULE XMODIFIERS
mkdir -p "$XDG_CONFIG_HOME"

session() {
  set -uo pipefail
  local system_bus
  system_bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile)
  local system_bus_pid
  system_bus_pid=$(sed -n 2p <<<"$system_bus")
  export DBUS_SYSTEM_BUS_ADDRESS
  DBUS_SYSTEM_BUS_ADDRESS=$(sed -n 1p <<<"$system_bus")
  # With RUVELO_E2E_ENGINE_AFTER_CLIENT set the test chooses Ruvelo once its client has focus.
  local first="('ibus', 'ruvelo')" engine=ruvelo
  [[ -z "${RUVELO_E2E_ENGINE_AFTER_CLIENT:-}" ]] || { first="('xkb', 'us')"; engine=xkb:us::eng; }
  gsettings set org.gnome.desktop.input-sources sources "[$first]"
  gsettings set org.gnome.desktop.input-sources mru-sources "[$first]"

  gnome-shell --headless --wayland --virtual-monitor 1280x800 >"$root/shell.log" 2>&1 &
  local shell=$!
  local status=1
  local ready=0
  # Up to a minute: GNOME Shell starts its IBus daemon, which starts Ruvelo, once its own start-up
  # is done.
  for _ in $(seq 600); do
    if [[ -S $XDG_RUNTIME_DIR/wayland-0 ]]; then
      export WAYLAND_DISPLAY=wayland-0
      [[ $(ibus engine 2>/dev/null) == "$engine" ]] && { ready=1; break; }
    fi
    sleep 0.1
  done
  if ((ready)); then
    "$@" && status=0 || status=$?
  else
    echo "GNOME Shell did not start or never chose $engine" >&2
    tail -20 "$root/shell.log" >&2
  fi
  # GNOME Shell started the IBus daemon (and Xwayland when asked); they go with it, by their ids.
  local children
  children=$(cat /proc/"$shell"/task/*/children 2>/dev/null || true)
  kill -TERM "$shell" $children 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$shell" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$shell" $children 2>/dev/null || true
  wait "$shell" 2>/dev/null || true
  kill -TERM "$system_bus_pid" 2>/dev/null || true
  return $status
}
export -f session
export root
dbus-run-session -- bash -c 'session "$@"' session "$@"
