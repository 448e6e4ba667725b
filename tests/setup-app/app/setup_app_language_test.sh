#!/usr/bin/env bash
# The setup program speaks the desktop's language as gettext chooses it (LANGUAGE, LC_ALL,
# LC_MESSAGES, LANG), from the catalogue in its own bundle: in the build tree, in a copy moved
# elsewhere (as a home install is), and in English where there is no catalogue or no Burmese.
# Its --uninstall message in an empty home tells which.
# Usage: setup_app_language_test.sh RUVELO_APP
set -euo pipefail
app=$1
root=$(mktemp -d /tmp/ruvelo-setup-language.XXXXXX)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
locale -a 2>/dev/null | grep -qix 'my_MM.utf8' || { echo "SKIP: no my_MM.UTF-8 locale (scripts/install makes it)"; exit 77; }

# message BUNDLE ENVIRONMENT...: the message of --uninstall in a fresh home.
message() {
  local bundle=$1; shift
  local home=$root/home.$RANDOM
  mkdir -p "$home"
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/.local/share" \
    XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_DIRS="$root/share" \
    GSETTINGS_BACKEND=keyfile "$@" "$bundle/Contents/MacOS/Ruvelo" --uninstall 2>&1
}
burmese='^Ruvelo ကို ပင်မဖိုင်တွဲမှ ဖယ်ရှားပြီးပါပြီ။'
english='^Ruvelo was removed from your home folder\.'

moved=$root/elsewhere/Ruvelo.app
mkdir -p "$(dirname "$moved")"
cp -a "$app" "$moved"
bare=$root/bare/Ruvelo.app
mkdir -p "$(dirname "$bare")"
cp -a "$app" "$bare"
rm -rf "$bare/Contents/Resources/locale"

checks=0
check() {  # check WANTED BUNDLE ENVIRONMENT...
  local wanted=$1 bundle=$2; shift 2
  local got
  got=$(message "$bundle" "$@")
  [[ $got =~ ${!wanted} ]] || fail "$* ($bundle): wanted $wanted, got: $got"
  checks=$((checks + 1))
}
check burmese "$app" LANG=my_MM.UTF-8
check burmese "$app" LANGUAGE=my LANG=C.UTF-8
check burmese "$app" LC_MESSAGES=my_MM.UTF-8 LANG=C.UTF-8
check burmese "$app" LANGUAGE=fr:my LANG=my_MM.UTF-8
check english "$app" LANG=C.UTF-8
check english "$app" LANGUAGE=fr LANG=C.UTF-8
check english "$app" LC_ALL=C LANG=my_MM.UTF-8
check english "$app" LC_ALL=C.UTF-8 LANGUAGE= LC_MESSAGES=my_MM.UTF-8
check burmese "$moved" LANG=my_MM.UTF-8
# Without its own, the installed catalogue (the package's) is read: none on a machine without it.
[[ -e /usr/share/locale/my/LC_MESSAGES/ruvelo.mo ]] || check english "$bare" LANG=my_MM.UTF-8
echo "PASS: $checks languages as the environment chose them"
