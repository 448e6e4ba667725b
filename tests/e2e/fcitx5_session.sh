#!/usr/bin/env bash
# Runs a command inside a private, isolated fcitx5: a temporary HOME with fresh XDG folders, its own
# D-Bus session bus (dbus-run-session) and an fcitx5 daemon with only the addons it needs (D-Bus and
# its input-context front end, the keyboard layouts and Ruvelo; RUVELO_FCITX5_ADDONS adds more,
# such as xim,xcb for X clients). fcitx5 finds Ruvelo's addon and input-method descriptions in
# FCITX5_DIR (the bundle's Contents/Fcitx5) through FCITX_DATA_DIRS, ahead of its own; its profile
# holds the US keyboard and Ruvelo, active by default. Qt runs offscreen (RUVELO_E2E_NO_DISPLAY:
# without any platform). Skipped (77) when fcitx5 is not installed.
# Afterwards fcitx5 is sent SIGTERM and must end on it, and the voice companion it started (its
# child) must end with it. Every process is stopped by its id. The session fails when fcitx5's log
# holds a sanitizer report (the sanitizer builds' addon).
# Usage: fcitx5_session.sh FCITX5_DIR COMMAND [ARGUMENT...]
set -euo pipefail
# shellcheck source=../support/session_helpers.sh
source "$(dirname "$0")/../support/session_helpers.sh"
fcitx5_dir=$1
shift
if ! command -v fcitx5 >/dev/null || ! command -v dbus-run-session >/dev/null; then
  echo "fcitx5 is not installed (scripts/install)" >&2
  exit 77
fi

root=$(mktemp -d /tmp/ruvelo-fcitx5-e2e.XXXXXX)
trap 'rm -rf "$root"' EXIT

use_private_home "$root"
export XDG_DATA_DIRS=$root/share
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software GSETTINGS_BACKEND=memory
[[ -z "${RUVELO_E2E_NO_DISPLAY:-}" ]] || unset QT_QPA_PLATFORM
export FCITX_DATA_DIRS=$fcitx5_dir:/usr/share/fcitx5
export RUVELO_E2E_FCITX5=1
unset DISPLAY WAYLAND_DISPLAY QT_NO_GLIB GTK_IM_MODULE QT_IM_MODULE XMODIFIERS
mkdir -p "$XDG_DATA_DIRS" "$XDG_CONFIG_HOME/fcitx5"
cat >"$XDG_CONFIG_HOME/fcitx5/profile" <<'PROFILE'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=ruvelo

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=ruvelo
Layout=

[GroupOrder]
0=Default
PROFILE
# Input contexts start with the group's input method (Ruvelo) rather than the plain keyboard, and
# fcitx5 does not show the input method's name as auxiliary text when it changes (the tests read
# the auxiliary text of voice typing).
printf '[Behavior]\nActiveByDefault=True\nShareInputState=No\nShowInputMethodInformation=False\n' \
  >"$XDG_CONFIG_HOME/fcitx5/config"

session() {
  set -uo pipefail
  local addons=dbus,dbusfrontend,keyboard,ruvelo${RUVELO_FCITX5_ADDONS:+,$RUVELO_FCITX5_ADDONS}
  fcitx5 --disable=all --enable="$addons" >"$root/fcitx5.log" 2>&1 &
  local daemon=$!
  local ready=0
  for _ in $(seq 400); do
    # Asked without starting a service: the bus would start the system's fcitx5 as well.
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null |
        grep -q 'boolean true'; then ready=1; break; fi
    sleep 0.05
  done
  local status=1
  if ((ready)); then
    export RUVELO_E2E_FCITX5_PID=$daemon
    "$@" && status=0 || status=$?
  else
    echo "fcitx5 did not start" >&2
    cat "$root/fcitx5.log" >&2
  fi

  # The voice companion is fcitx5's child.
  local companions stopped=0
  companions=$(cat /proc/"$daemon"/task/*/children 2>/dev/null || true)
  terminate_process "$daemon" fcitx5 || stopped=$?
  ((stopped != 1)) || status=1
  wait "$daemon" 2>/dev/null || true
  # shellcheck disable=SC2086  # one process id a word
  expect_companions_ended fcitx5 $companions || status=1
  if grep -q -e 'ERROR: AddressSanitizer' -e 'ERROR: LeakSanitizer' -e 'runtime error:' \
        "$root/fcitx5.log"; then
    echo "a sanitizer reported in fcitx5 with the addon" >&2
    status=1
  fi
  if ((status != 0 && status != 77)); then
    echo "--- fcitx5 log" >&2
    grep -v -e '^I' "$root/fcitx5.log" >&2 || true
  fi
  return $status
}
export -f session
export root
dbus-run-session -- bash -c 'session "$@"' session "$@" 2> >(grep -v -e 'Failed to set fd limit' \
  -e 'org.freedesktop.portal' -e 'org.freedesktop.systemd1' >&2)
