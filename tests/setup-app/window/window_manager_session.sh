#!/usr/bin/env bash
# Runs a command on a desktop with a real window manager, in a temporary home with its own D-Bus
# session bus:
#   --openbox      Xvfb (1280 x 800 unless told) with openbox, which honours every size hint
#   --gnome-shell  GNOME Shell on its headless Wayland backend (a 1280 x 800 virtual monitor), with
#                  a private system bus; X clients through its Xwayland. RUVELO_GNOME_SCREENSHOT
#                  (gnome-shell-screenshot) becomes RUVELO_SCREEN_GRABBER, so the command sees
#                  what the shell shows; RUVELO_GNOME_KEY (gnome-shell-key) leaves the overview.
# RUVELO_WM_SCREEN (WIDTHxHEIGHT) gives the screen another size, such as a small laptop's.
# DISPLAY (and XAUTHORITY for Xwayland) is set for the command. Exits 77 (skipped) when the desktop's programs are not installed.
# Every process started here is stopped by its id afterwards.
# Usage: window_manager_session.sh --openbox|--gnome-shell COMMAND [ARGUMENT...]
set -euo pipefail
# shellcheck source=../../support/session_helpers.sh
source "$(dirname "$0")/../../support/session_helpers.sh"
mode=$1
shift
case $mode in
  --openbox) needed=(Xvfb openbox xdotool dbus-run-session) ;;
  --gnome-shell) needed=(gnome-shell Xwayland xdotool dbus-run-session dbus-daemon gsettings) ;;
  *) echo "usage: window_manager_session.sh --openbox|--gnome-shell COMMAND [ARGUMENT...]" >&2
     exit 2 ;;
esac
skip_unless_installed "${needed[@]}"

root=$(mktemp -d /tmp/ruvelo-wm.XXXXXX)
export RUVELO_WM_ROOT=$root
use_private_home "$root"
export GSETTINGS_BACKEND=keyfile
unset WAYLAND_DISPLAY DISPLAY IBUS_ADDRESS XDG_SESSION_TYPE

# Inside the session bus: start the desktop, run the command, stop what was started.
desktop() {
  local display= status=0
  pids=()
  trap stop_pids EXIT  # what desktop started, at the end of the shell that ran it
  if [[ $mode == --openbox ]]; then
    start_xvfb "$root" "${RUVELO_WM_SCREEN:-1280x800}"
    pids+=("$xvfb_pid")
    display=$xvfb_display
    [[ -n $display ]] && { DISPLAY=$display openbox >"$root/wm.log" 2>&1 & pids+=($!); }
  else
    # No notification banners over the windows being looked at.
    gsettings set org.gnome.desktop.notifications show-banners false
    # GNOME Shell asks the system bus for logind and accounts: a private one answers.
    dbus-daemon --session --nofork --print-address=3 3>"$root/system-bus" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [[ -s $root/system-bus ]] && break; sleep 0.05; done
    DBUS_SYSTEM_BUS_ADDRESS=$(head -1 "$root/system-bus") XDG_SESSION_TYPE=wayland \
      gnome-shell --headless --wayland --virtual-monitor "${RUVELO_WM_SCREEN:-1280x800}" \
      >"$root/server.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 400); do
      display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$root/server.log" |
        head -1)
      [[ -n $display ]] && break
      sleep 0.05
    done
  fi
  if [[ $mode == --gnome-shell && -n $display ]]; then
    # Xwayland admits the clients that hold the key GNOME Shell wrote.
    for _ in $(seq 200); do
      XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -1)
      [[ -n $XAUTHORITY ]] && break
      sleep 0.05
    done
    export XAUTHORITY
    export RUVELO_SCREEN_GRABBER=${RUVELO_GNOME_SCREENSHOT:-}
  fi
  if [[ -z $display ]]; then
    echo "the desktop did not start" >&2
    cat "$root/server.log" >&2
    return 1
  fi
  # Xwayland starts at the first connection, and GNOME Shell then takes a while to manage it.
  local ready=0
  for _ in $(seq 1200); do
    if DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      ready=1
      break
    fi
    sleep 0.05
  done
  if ((!ready)); then
    echo "no window manager runs on $display" >&2
    cat "$root/server.log" "$root/wm.log" 2>/dev/null >&2 || true
    return 1
  fi
  # GNOME Shell starts in its overview: Escape leaves it for the desktop.
  if [[ $mode == --gnome-shell && -n ${RUVELO_GNOME_KEY:-} ]]; then
    "$RUVELO_GNOME_KEY" Escape || true
    sleep 1
  fi
  DISPLAY=$display "$@" || status=$?
  return $status
}
export -f desktop
export mode root
status=0
dbus-run-session -- bash -c 'desktop "$@"' desktop "$@" || status=$?
rm -rf "$root"
exit $status
