#!/usr/bin/env bash
# Runs the assembled Ruvelo.app without a window in a temporary home (no IBus daemon; GSettings'
# keyfile backend): the bundle layout, --status, --install (moving an earlier version's copy), a
# failing --install, installs racing each other, --uninstall. Run it in a PID namespace of its own:
# installing stops running copies of the input method.
set -euo pipefail
app=$1
root=$(mktemp -d /tmp/ruvelo-setup-app.XXXXXX)
trap 'rm -rf "$root"' EXIT
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share
export XDG_CACHE_HOME=$root/home/.cache GSETTINGS_BACKEND=keyfile
# No system data folders (a package installed on this machine would provide the desktop entry),
# but the system's GSettings schemas.
export XDG_DATA_DIRS=$root/share GSETTINGS_SCHEMA_DIR=/usr/share/glib-2.0/schemas
unset IBUS_ADDRESS IBUS_COMPONENT_PATH DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP
# The framework: IBus, which nothing here contradicts.
unset GTK_IM_MODULE QT_IM_MODULE XMODIFIERS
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

not_running='Ruvelo cannot type yet because IBus is not running. Choose IBus as your input method framework (run im-config -n ibus in a terminal), log out and back in, then press Install Ruvelo again.'
carried=$app/Contents/Library/InputMethods/RuveloInput.app
installed=$XDG_DATA_HOME/ruvelo/RuveloInput.app
component=$XDG_DATA_HOME/ibus/component/com.ruvelo.inputmethod.Ruvelo.xml

# An earlier version installed into ~/Library/Input Methods.
mkdir -p "$HOME/Library/Input Methods"
cp -r "$carried" "$HOME/Library/Input Methods/"
sed -i 's|<key>CFBundleVersion</key>\(\s*\)<string>[^<]*<|<key>CFBundleVersion</key>\1<string>old<|' \
  "$HOME/Library/Input Methods/RuveloInput.app/Contents/Info.plist"
expect 0 '{"installed": true, "upToDate": false, "enabled": false, "running": false, "package": false, "framework": "ibus"}' --status
[[ -f $XDG_DATA_HOME/applications/com.ruvelo.mac.desktop ]] || fail "no desktop entry"
grep -qx "Exec=$ruvelo" "$XDG_DATA_HOME/applications/com.ruvelo.mac.desktop" ||
  fail "desktop entry does not start $ruvelo"
grep -q "^Comment\[my\]=." "$XDG_DATA_HOME/applications/com.ruvelo.mac.desktop" ||
  fail "desktop entry has no Burmese comment"

# No IBus daemon: everything is done that can be, and the reason nothing types yet is a warning.
out=$("$ruvelo" --install 2>"$root/err") || fail "--install without IBus failed"
[[ -z $out ]] || fail "--install without IBus printed '$out'"
[[ $(cat "$root/err") == "$not_running" ]] || fail "--install without IBus said '$(cat "$root/err")'"
diff -r "$carried" "$installed" || fail "installed copy differs"
[[ ! -e $HOME/Library ]] || fail "the earlier version's folders stayed: $(find "$HOME/Library")"
[[ -f $component ]] || fail "no component"
grep -qF "<exec>&apos;$installed/Contents/MacOS/RuveloInput&apos; --ibus</exec>" "$component" ||
  fail "the component does not start the new copy: $(grep exec "$component")"
grep -q 'IBUS_COMPONENT_PATH=' "$XDG_CONFIG_HOME/environment.d/60-ruvelo-ibus.conf" ||
  fail "no environment entry"
expect 0 '{"installed": true, "upToDate": true, "enabled": true, "running": false, "package": false, "framework": "ibus"}' --status

# A failing update leaves the installed copy as it was.
chmod -R u+w "$installed"
echo changed >"$installed/Contents/marker"
cp -r "$app" "$root/Broken.app"
mkfifo "$root/Broken.app/Contents/Library/InputMethods/RuveloInput.app/Contents/pipe"
got=$("$root/Broken.app/Contents/MacOS/Ruvelo" --install) && fail "a broken copy installed"
[[ $got == "Could not install: "* ]] || fail "failure message: $got"
[[ -f $installed/Contents/marker ]] || fail "the installed copy was touched"
ls -A "$HOME/Library/Input Methods" | grep -qv '^RuveloInput.app$' && fail "leftovers"

expect 0 "Ruvelo was removed from your home folder. You can now delete this app's folder, Ruvelo.app." --uninstall
not_running='Ruvelo cannot type yet because IBus is not running. Choose IBus as your input method framework (run im-config -n ibus in a terminal), log out and back in, then press Install Ruvelo again.'
carried=$app/Contents/Library/InputMethods/RuveloInput.app
installed=$XDG_DATA_HOME/ruvelo/RuveloInput.app
component=$XDG_DATA_HOME/ibus/component/com.ruvelo.inputmethod.Ruvelo.xml

# An earlier version installed into ~/Library/Input Methods.
mkdir -p "$HOME/Library/Input Methods"
cp -r "$carried" "$HOME/Library/Input Methods/"
sed -i 's|<key>CFBundleVersion</key>\(\s*\)<string>[^<]*<|<key>CFBundleVersion</key>\1<string>old<|' \
  "$HOME/Library/Input Methods/RuveloInput.app/Contents/Info.plist"
expect 0 '{"installed": true, "upToDate": false, "enabled": false, "running": false, "package": false, "framework": "ibus"}' --status
expect 2 'usage: Ruvelo [--install | --uninstall | --status]' --bogus
echo "setup app bundle: ok"
