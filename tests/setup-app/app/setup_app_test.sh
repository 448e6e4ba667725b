#!/usr/bin/env bash
# Runs the assembled Ruvelo.app without a window in a temporary home (no IBus daemon; GSettings'
# keyfile backend): the bundle layout, --status, --install, a failing --install, --uninstall.
set -euo pipefail
app=$1
root=$(mktemp -d /tmp/ruvelo-setup-app.XXXXXX)
trap 'rm -rf "$root"' EXIT
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share
export XDG_CACHE_HOME=$root/home/.cache GSETTINGS_BACKEND=keyfile
unset IBUS_ADDRESS IBUS_COMPONENT_PATH DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP
mkdir -p "$HOME"
ruvelo=$app/Contents/MacOS/Ruvelo
fail() { echo "FAIL: $*" >&2; exit 1; }
expect() {  # expect STATUS EXPECTED_OUTPUT ARGS...
  local want_status=$1 want=$2; shift 2
  local got status=0
  got=$("$ruvelo" "$@" 2>&1) || status=$?
  [[ $status == "$want_status" ]] || fail "Ruvelo $*: exit $status, wanted $want_status ($got)"
  [[ $got == "$want" ]] || fail "Ruvelo $*: printed '$got', wanted '$want'"
}

grep -q '<string>com.ruvelo.mac</string>' "$app/Contents/Info.plist" || fail "bundle identifier"
grep -q '<key>RVInputMethodBundleID</key>' "$app/Contents/Info.plist" || fail "RVInputMethodBundleID"
[[ -f $app/Contents/Library/InputMethods/RuveloInput.app/Contents/Info.plist ]] ||
  fail "RuveloInput.app is not carried"

expect 0 '{"installed": false, "upToDate": false, "enabled": false}' --status
[[ -f $XDG_DATA_HOME/applications/com.ruvelo.mac.desktop ]] || fail "no desktop entry"
grep -qx "Exec=$ruvelo" "$XDG_DATA_HOME/applications/com.ruvelo.mac.desktop" ||
  fail "desktop entry does not start $ruvelo"

# Away from GNOME the switch shortcut is IBus's (its default here) and the menu is IBus's.
expect 0 'Done. Pick Ruvelo in the IBus menu in the panel (or press Super+Space) and start typing.' \
  --install
installed="$HOME/Library/Input Methods/RuveloInput.app"
diff -r "$app/Contents/Library/InputMethods/RuveloInput.app" "$installed" || fail "installed copy differs"
[[ -f $XDG_DATA_HOME/ibus/component/com.ruvelo.inputmethod.Ruvelo.xml ]] || fail "no component"
grep -q 'IBUS_COMPONENT_PATH=' "$XDG_CONFIG_HOME/environment.d/60-ruvelo-ibus.conf" ||
  fail "no environment entry"
expect 0 '{"installed": true, "upToDate": true, "enabled": true}' --status

# A failing update leaves the installed copy as it was.
chmod -R u+w "$installed"
echo changed >"$installed/Contents/marker"
cp -r "$app" "$root/Broken.app"
mkfifo "$root/Broken.app/Contents/Library/InputMethods/RuveloInput.app/Contents/pipe"
got=$("$root/Broken.app/Contents/MacOS/Ruvelo" --install) && fail "a broken copy installed"
[[ $got == "Could not install: "* ]] || fail "failure message: $got"
[[ -f $installed/Contents/marker ]] || fail "the installed copy was touched"
ls -A "$HOME/Library/Input Methods" | grep -qv '^RuveloInput.app$' && fail "leftovers"

expect 0 "Ruvelo was removed. You can now delete this app's folder, Ruvelo.app." --uninstall
expect 0 '{"installed": false, "upToDate": false, "enabled": false}' --status

# On GNOME the shortcut is the one configured in GNOME's keybindings.
if gsettings list-keys org.gnome.desktop.wm.keybindings >/dev/null 2>&1; then
  gsettings set org.gnome.desktop.wm.keybindings switch-input-source "['<Control>space', 'XF86Keyboard']"
  export XDG_CURRENT_DESKTOP=ubuntu:GNOME
  expect 0 \
    'Done. Pick Ruvelo in the input menu in the top bar (or press Ctrl+Space) and start typing.' --install
  "$ruvelo" --uninstall >/dev/null
  unset XDG_CURRENT_DESKTOP
fi
[[ $("$ruvelo" --help) == "Usage: Ruvelo "* ]] || fail "--help"
expect 2 'usage: Ruvelo [--install | --uninstall | --status]' --bogus
echo "setup app bundle: ok"
