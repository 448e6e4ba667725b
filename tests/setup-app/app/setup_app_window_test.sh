#!/usr/bin/env bash
# The assembled Ruvelo.app with its window, run by window_manager_session.sh (DISPLAY, a window
# manager, a temporary home and its own session bus): the window's class is the desktop entry's
# StartupWMClass; a second start shows the open window (in front, with the focus) instead of a
# second one; a window that is open follows an install and a removal made by another program.
# Run it in a PID namespace of its own: installing stops running copies of the input method.
# Usage: setup_app_window_test.sh RUVELO_APP DESKTOP_ENTRY
set -euo pipefail
app=$1
entry=$2
ruvelo=$app/Contents/MacOS/Ruvelo
unset IBUS_ADDRESS IBUS_COMPONENT_PATH XDG_CURRENT_DESKTOP DESKTOP_STARTUP_ID
export QT_QPA_PLATFORM=xcb
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Waits until a command succeeds, for at most 10 seconds.
eventually() {
  for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
ruvelo_windows() { xdotool search --onlyvisible --class '^Ruvelo$' 2>/dev/null || true; }
one_window() { [[ $(ruvelo_windows | wc -l) == 1 ]]; }
height() { xwininfo -id "$1" | sed -n 's/^ *Height: //p'; }
active_is() { xprop -root _NET_ACTIVE_WINDOW | grep -qi "$(printf '0x%x' "$1")\$"; }
fits() {  # the height and both size hints agree
  local hints
  hints=$(xprop -id "$1" WM_NORMAL_HINTS)
  local h
  h=$(height "$1")
  grep -q "minimum size: 460 by $h\$" <<<"$hints" && grep -q "maximum size: 460 by $h\$" <<<"$hints"
}

"$ruvelo" >"$RUVELO_WM_ROOT/first.log" 2>&1 &
pids+=($!)
eventually one_window || fail "no setup window: $(cat "$RUVELO_WM_ROOT/first.log")"
window=$(ruvelo_windows)
wm_class=$(xprop -id "$window" WM_CLASS)
[[ $wm_class == 'WM_CLASS(STRING) = "Ruvelo", "Ruvelo"' ]] || fail "window class: $wm_class"
grep -qx "StartupWMClass=Ruvelo" "$entry" || fail "$entry has no StartupWMClass=Ruvelo"
grep -qx "StartupWMClass=Ruvelo" "$XDG_DATA_HOME/applications/com.ruvelo.mac.desktop" ||
  fail "the entry the setup app writes has no StartupWMClass=Ruvelo"
eventually fits "$window" || fail "the window does not fit its content"

# Another window takes the focus; then a second start (as from the application grid).
xterm -geometry 80x24+0+0 &
pids+=($!)
eventually bash -c "xdotool search --onlyvisible --class '^XTerm\$'" || fail "no xterm"
xdotool windowactivate --sync "$(xdotool search --onlyvisible --class '^XTerm$' | head -1)"
active_is "$window" && fail "the setup window kept the focus"
timeout 10 "$ruvelo" >"$RUVELO_WM_ROOT/second.log" 2>&1 || fail "the second start failed: $(cat "$RUVELO_WM_ROOT/second.log")"
one_window || fail "a second start opened another window: $(ruvelo_windows | wc -l) windows"
eventually active_is "$window" || fail "the open window was not brought to the front"

# Installed by another program while the window is open (no IBus runs here: the window then says
# why Ruvelo cannot type yet, and offers Uninstall): it grows to show that, and still fits.
before=$(height "$window")
"$ruvelo" --install >/dev/null 2>&1 || fail "--install failed"
eventually bash -c "[[ \$(xwininfo -id $window | sed -n 's/^ *Height: //p') != $before ]]" ||
  fail "the open window did not follow the install"
eventually fits "$window" || fail "the window does not fit after the install"
"$ruvelo" --uninstall >/dev/null || fail "--uninstall failed"
eventually bash -c "[[ \$(xwininfo -id $window | sed -n 's/^ *Height: //p') == $before ]]" ||
  fail "the open window did not follow the removal"
eventually fits "$window" || fail "the window does not fit after the removal"
echo "setup app window: ok"
