#!/usr/bin/env bash
# Runs the fcitx5 session tests in a private session: a temporary HOME with fresh XDG folders, its
# own D-Bus session bus (with no activatable services, so that nothing starts fcitx5 or IBus
# behind the test's back) and fcitx5 with only the addons the tests need (its D-Bus controller and
# frontend, its IBus frontend, which owns IBus's bus name as well, the keyboard layouts and
# ruvelo). Exit status 77 (skipped) when fcitx5 is not installed.
#   running: fcitx5 runs while Ruvelo is installed, enabled and uninstalled.
#   stopped: fcitx5 is stopped while installing and uninstalling; started in between, it lists and
#            loads Ruvelo, and afterwards lists no Ruvelo; a malformed profile is kept.
# The bundle is the build's RuveloInput.app when it carries the fcitx5 addon
# (Contents/Fcitx5/ruvelo.so); otherwise a stand-in whose addon library is fcitx5's own test input
# method under Ruvelo's name, so that the setup's steps are checked all the same.
# Usage: fcitx5_session_test.sh TEST_BINARY INPUT_BUNDLE running|stopped
set -euo pipefail
# shellcheck source=../../support/session_helpers.sh
source "$(dirname "$0")/../../support/session_helpers.sh"
binary=$1
bundle=$2
mode=$3

command -v fcitx5 >/dev/null || { echo "fcitx5 is not installed: skipped"; exit 77; }
addon_dir=$(pkg-config --variable=libdir Fcitx5Core 2>/dev/null || echo /usr/lib/x86_64-linux-gnu)/fcitx5

root=$(mktemp -d /tmp/ruvelo-fcitx5-session.XXXXXX)
trap 'rm -rf "$root"' EXIT

use_private_home "$root"
export RUVELO_FCITX5_SESSION=1
unset DISPLAY WAYLAND_DISPLAY IBUS_ADDRESS GTK_IM_MODULE QT_IM_MODULE XMODIFIERS

# fcitx5's own system data, without a Ruvelo a package may have put on this machine.
system_data=$root/system-data
mkdir -p "$system_data"/{addon,inputmethod}
for kind in addon inputmethod; do
  for file in /usr/share/fcitx5/$kind/*.conf; do
    [[ -e $file && $(basename "$file") != ruvelo.conf ]] && ln -s "$file" "$system_data/$kind/"
  done
done
export RUVELO_FCITX5_SYSTEM_DATA=$system_data RUVELO_FCITX5_SYSTEM_ADDONS=$root/no-addons
export XDG_DATA_DIRS=$root/share-dirs
mkdir -p "$XDG_DATA_DIRS"
ln -s "$system_data" "$XDG_DATA_DIRS/fcitx5"

# The setup app as the user put it in their home folder.
carried=$HOME/Applications/Ruvelo.app/Contents/Library/InputMethods/RuveloInput.app
mkdir -p "${carried%/*}"
if [[ -f $bundle/Contents/Fcitx5/ruvelo.so ]]; then
  cp -r "$bundle" "$carried"
  echo "bundle: the build's RuveloInput.app with its fcitx5 addon"
else
  mkdir -p "$carried/Contents/MacOS" "$carried/Contents/Fcitx5"/{addon,inputmethod}
  cp "$bundle/Contents/Info.plist" "$carried/Contents/"
  printf '#!/bin/sh\nexit 0\n' >"$carried/Contents/MacOS/RuveloInput"
  chmod +x "$carried/Contents/MacOS/RuveloInput"
  cp "$addon_dir/libtestim.so" "$carried/Contents/Fcitx5/ruvelo.so"
  printf '[Addon]\nName=Ruvelo\nCategory=InputMethod\nLibrary=ruvelo\nType=SharedLibrary\nOnDemand=True\n' \
    >"$carried/Contents/Fcitx5/addon/ruvelo.conf"
  printf '[InputMethod]\nName=Ruvelo\nIcon=input-keyboard\nLabel=\xe1\x80\x80\nLangCode=my\nAddon=ruvelo\n' \
    >"$carried/Contents/Fcitx5/inputmethod/ruvelo.conf"
  echo "bundle: a stand-in (the build's RuveloInput.app has no fcitx5 addon yet)"
fi

# A session bus that activates nothing.
mkdir -p "$root/no-services"
sed -e "s#<standard_session_servicedirs */>#<servicedir>$root/no-services</servicedir>#" \
  /usr/share/dbus-1/session.conf >"$root/session.conf"

session() {
  set -euo pipefail
  local status=0
  case $mode in
    running)
      write_profile "Default" "keyboard-us keyboard-de" ""
      start_fcitx5 || return 1
      "$binary" --gtest_filter=Fcitx5Session.RunningInstallEnableAndUninstall || status=1
      stop_fcitx5
      # fcitx5 saved the user's group as it was, without Ruvelo.
      if grep -q ruvelo "$XDG_CONFIG_HOME/fcitx5/profile"; then
        echo "FAIL: fcitx5's saved profile still names ruvelo" >&2
        status=1
      fi
      ;;
    stopped)
      write_profile "Default" "keyboard-us keyboard-de" "Other" "keyboard-us keyboard-fr"
      "$binary" --gtest_filter=Fcitx5Session.StoppedInstall || status=1
      start_fcitx5 || return 1
      "$binary" --gtest_filter=Fcitx5Session.StoppedNextFcitx5LoadsIt || status=1
      stop_fcitx5
      "$binary" --gtest_filter=Fcitx5Session.StoppedUninstall || status=1
      start_fcitx5 || return 1
      "$binary" --gtest_filter=Fcitx5Session.StoppedNextFcitx5ForgetsIt || status=1
      stop_fcitx5
      "$binary" --gtest_filter=Fcitx5Session.StoppedMalformedProfileIsKept || status=1
      ;;
  esac
  return $status
}

# write_profile NAME "ITEMS" [NAME2 "ITEMS2"]: groups as fcitx5 saves them, the last one current.
write_profile() {
  local file=$XDG_CONFIG_HOME/fcitx5/profile group=0 order=()
  mkdir -p "${file%/*}"
  : >"$file"
  while (($# >= 2)); do
    [[ -n $1 ]] || { shift 2; continue; }
    local items=($2) item=0
    printf '[Groups/%d]\n# Group Name\nName=%s\n# Layout\nDefault Layout=us\n# Default Input Method\nDefaultIM=%s\n\n' \
      "$group" "$1" "${items[-1]}" >>"$file"
    for name in "${items[@]}"; do
      printf '[Groups/%d/Items/%d]\n# Name\nName=%s\n# Layout\nLayout=\n\n' "$group" "$item" "$name" >>"$file"
      item=$((item + 1))
    done
    order=("$1" "${order[@]}")
    group=$((group + 1))
    shift 2
  done
  printf '[GroupOrder]\n' >>"$file"
  for i in "${!order[@]}"; do printf '%d=%s\n' "$i" "${order[$i]}" >>"$file"; done
}

fcitx5_pid() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID org.fcitx.Fcitx5 2>/dev/null |
    sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}

start_fcitx5() {
  fcitx5 --disable=all --enable=dbus,dbusfrontend,ibusfrontend,keyboard,ruvelo \
    >>"$root/fcitx5.log" 2>&1 &
  for _ in $(seq 100); do
    [[ -n $(fcitx5_pid) ]] && return 0
    sleep 0.1
  done
  echo "fcitx5 did not start" >&2
  cat "$root/fcitx5.log" >&2
  return 1
}

# Stops the fcitx5 that owns the name now (after a restart it is another process than the one
# started here) and waits until it has saved its state and gone.
stop_fcitx5() {
  local pid
  pid=$(fcitx5_pid)
  [[ -n $pid ]] || return 0
  kill "$pid"
  for _ in $(seq 100); do
    [[ -d /proc/$pid ]] || break
    sleep 0.1
  done
  wait 2>/dev/null || true
}

export -f session write_profile fcitx5_pid start_fcitx5 stop_fcitx5
export root binary mode
status=0
dbus-run-session --config-file="$root/session.conf" -- bash -c session \
  2> >(grep -v -e 'Failed to set fd limit' >&2) || status=$?
# In the sanitizer builds the instrumented addon runs inside fcitx5: a report there fails the test.
if grep -q -e 'ERROR: AddressSanitizer' -e 'runtime error:' "$root/fcitx5.log" 2>/dev/null; then
  echo "a sanitizer reported in fcitx5 with the addon:" >&2
  grep -v -e '^I' "$root/fcitx5.log" >&2 || true
  status=1
fi
exit $status
