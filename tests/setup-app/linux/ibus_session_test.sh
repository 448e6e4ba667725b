#!/usr/bin/env bash
# Runs the IBus session tests in a private session: a temporary HOME with fresh XDG folders, its own
# D-Bus session bus, an IBus daemon on it and GSettings' keyfile backend in that HOME.
#   user-folder: the daemon's IBUS_COMPONENT_PATH already names the user's component folder (as
#                after the next login); registration restarts it so it reads the new component.
#   cache:       the daemon knows only the system folder and uses its registry cache (as in the
#                session the setup app runs in); registration writes the cache before the restart.
# Usage: ibus_session_test.sh TEST_BINARY user-folder|cache
set -euo pipefail
# shellcheck source=../../support/session_helpers.sh
source "$(dirname "$0")/../../support/session_helpers.sh"
binary=$1
mode=$2

root=$(mktemp -d /tmp/ruvelo-ibus-session.XXXXXX)
trap 'rm -rf "$root"' EXIT

use_private_home "$root"
export XDG_DATA_DIRS=/usr/local/share:/usr/share
export GSETTINGS_BACKEND=keyfile RUVELO_IBUS_SESSION=1
unset DISPLAY WAYLAND_DISPLAY IBUS_ADDRESS IBUS_COMPONENT_PATH

# IBus's own components, without one of Ruvelo that a package may have put there.
system_components=$root/system-components
mkdir -p "$system_components"
for file in /usr/share/ibus/component/*.xml; do
  [[ $(basename "$file") == com.ruvelo.* ]] || ln -s "$file" "$system_components/"
done
export RUVELO_SYSTEM_COMPONENTS=$system_components
case $mode in
  user-folder) daemon_path=$system_components:$XDG_DATA_HOME/ibus/component; cache=none ;;
  cache) daemon_path=$system_components; cache=auto ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac

session() {
  IBUS_COMPONENT_PATH=$daemon_path ibus-daemon --panel=disable --emoji-extension=disable \
    --config=disable --cache="$cache" >"$root/daemon.log" 2>&1 &
  local daemon=$!
  local ready=0
  for _ in $(seq 100); do
    if ibus list-engine >/dev/null 2>&1; then ready=1; break; fi
    sleep 0.1
  done
  local status=1
  if ((ready)); then
    "$binary" && status=0 || status=$?
  else
    echo "the IBus daemon did not start" >&2
    cat "$root/daemon.log" >&2
  fi
  # The daemon may have restarted itself: stop whichever runs now.
  stop_daemon "$daemon"

  # The next login's daemon reads the component folders the environment entry named: after the
  # uninstall it finds no Ruvelo there.
  IBUS_COMPONENT_PATH=$system_components:$XDG_DATA_HOME/ibus/component ibus-daemon \
    --panel=disable --emoji-extension=disable --config=disable --cache="$cache" \
    >"$root/daemon2.log" 2>&1 &
  daemon=$!
  for _ in $(seq 100); do
    if engines=$(ibus list-engine 2>/dev/null); then
      if grep -qw ruvelo <<<"$engines"; then
        echo "a new daemon still lists ruvelo after the uninstall" >&2
        status=1
      fi
      break
    fi
    sleep 0.1
  done
  stop_daemon "$daemon"
  return $status
}

# Stops the daemon started as $1 (it restarts in place, keeping its process id).
stop_daemon() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
export -f session stop_daemon
export root binary daemon_path cache system_components
dbus-run-session -- bash -c session 2> >(grep -v -e 'org.freedesktop.portal.IBus' -e 'org.freedesktop.systemd1' -e 'Failed to set fd limit' -e 'Not connected to the ibus bus' -e '^portal is not running' >&2)
