#!/usr/bin/env bash
# Runs a command inside a private IBus session (ibus_session.sh) on a desktop whose X display is
# given to the daemon, the input method and the command (RUVELO_E2E_DISPLAY):
#   --weston  weston on its headless backend with Xwayland, as in a GNOME or KDE Wayland session
#             (WAYLAND_DISPLAY stays unset for them)
#   --twm     Xvfb with a window manager (twm) and no compositor, as on a plain X11 desktop
# The screen is 1280 x 800. Exits 77 (skipped) when the desktop's programs are not installed.
# Every process started here is stopped by its id afterwards.
# Usage: desktop_session.sh --weston|--twm COMPONENT_DIR COMMAND [ARGUMENT...]
set -euo pipefail
mode=$1
shift
here=$(dirname "$0")
# shellcheck source=../support/session_helpers.sh
source "$(dirname "$0")/../support/session_helpers.sh"
case $mode in
  --weston) needed=(weston Xwayland) ;;
  --twm) needed=(Xvfb twm) ;;
  *) echo "usage: desktop_session.sh --weston|--twm COMPONENT_DIR COMMAND [ARGUMENT...]" >&2; exit 2 ;;
esac
skip_unless_installed "${needed[@]}"

root=$(mktemp -d /tmp/ruvelo-desktop.XXXXXX)
pids=()
cleanup() {
  stop_pids
  rm -rf "$root"
}
trap cleanup EXIT

display=
if [[ $mode == --weston ]]; then
  mkdir -m 700 "$root/run"
  XDG_RUNTIME_DIR=$root/run weston --backend=headless-backend.so --xwayland \
    --socket=wayland-ruvelo --width=1280 --height=800 --idle-time=0 --no-config \
    --log="$root/server.log" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do
    # The log may not exist yet.
    display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$root/server.log" \
      2>/dev/null | head -1 || true)
    [[ -n $display ]] && break
    sleep 0.05
  done
else
  start_xvfb "$root" 1280x800
  pids+=("$xvfb_pid")
  display=$xvfb_display
fi
if [[ -z $display ]]; then
  echo "the X server did not start" >&2
  cat "$root/server.log" >&2
  exit 1
fi
if [[ $mode == --twm ]]; then
  # Windows go where they ask to be, without asking the user to place them.
  printf 'UsePPosition "on"\nRandomPlacement\n' >"$root/twmrc"
  DISPLAY=$display twm -f "$root/twmrc" >"$root/twm.log" 2>&1 &
  pids+=($!)
fi
# Xwayland starts at the first connection: wait until the X server answers. (twm manages the
# windows that exist when it starts as well as later ones.)
ready=0
for _ in $(seq 100); do
  if DISPLAY=$display xprop -root >/dev/null 2>&1; then ready=1; break; fi
  sleep 0.1
done
if ((!ready)); then
  echo "the X server on $display did not answer" >&2
  cat "$root/server.log" >&2
  exit 1
fi

status=0
RUVELO_E2E_DISPLAY=$display "$here/ibus_session.sh" "$@" || status=$?
exit $status
