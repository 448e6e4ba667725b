#!/usr/bin/env bash
# Checks the Debian package built by build_package.sh: its control data, its files against the
# installed layout, and the programs of the package unpacked into a temporary root (dpkg-deb -x):
# a private ibus-daemon given that root's component lists "ruvelo", types jrefrm as မြန်မာ
# through the unpacked input method and dictates the tone sample through the unpacked voice
# companion (with the tone test model); the unpacked ruvelo-cli types, transcribes with the unpacked
# model and runtime module, and says plainly that the voice typing runtime is not installed when
# the module, or a library it needs, is missing.
# Usage: package_test.sh OUT_DIR BUILD_DIR SOURCE_DIR IBUS_SESSION E2E_TYPING_TESTS ABSENT_MODULE
#                        E2E_VOICE_TESTS
set -euo pipefail
out_dir=$1 build_dir=$2 source_dir=$3 ibus_session=$4 e2e_typing=$5 absent_module=$6 e2e_voice=$7

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_eq() {  # WHAT ACTUAL EXPECTED
  [[ $2 == "$3" ]] || fail "$1: got '$2', expected '$3'"
}

package=$(ls "$out_dir"/ruvelo_*_amd64.deb)
work=$(mktemp -d /tmp/ruvelo-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# --- Control data: name, the bundles' version, dependencies -------------------------------------
plist_value() {  # KEY: the string after <key>KEY</key> in the built input method's Info.plist
  sed -n "/<key>$1<\/key>/{n;s/.*<string>\(.*\)<\/string>.*/\1/p}" \
    "$build_dir/RuveloInput.app/Contents/Info.plist"
}
version="$(plist_value CFBundleShortVersionString)-$(plist_value CFBundleVersion)"
expect_eq "file name" "$(basename "$package")" "ruvelo_${version}_amd64.deb"
expect_eq "Package" "$(dpkg-deb -f "$package" Package)" ruvelo
expect_eq "Version" "$(dpkg-deb -f "$package" Version)" "$version"
expect_eq "Architecture" "$(dpkg-deb -f "$package" Architecture)" amd64

# One package name per line, alternatives and versions dropped.
names() { tr ',' '\n' | sed -e 's/|.*//' -e 's/(.*//' -e 's/[[:space:]]//g' | sed '/^$/d' | sort -u; }
depends=$(dpkg-deb -f "$package" Depends | names)
recommends=$(dpkg-deb -f "$package" Recommends | names)
# Found by dpkg-shlibdeps in the programs, and what they find at run time.
for needed in libc6 libstdc++6 libibus-1.0-5 libglib2.0-0 libqt6core6 libqt6gui6 libqt6quick6 \
              libpulse0 ibus qml6-module-qtquick qml6-module-qtquick-controls; do
  grep -qx "$needed" <<<"$depends" || fail "Depends lacks $needed: $(tr '\n' ' ' <<<"$depends")"
done
# libtorch only for the voice runtime module: recommended, never required.
grep -q '^libtorch' <<<"$recommends" || fail "Recommends lacks libtorch: $(tr '\n' ' ' <<<"$recommends")"
if grep -q -e '^libtorch' -e '^libopenblas' <<<"$depends"; then
  fail "Depends requires the voice runtime's libraries: $(tr '\n' ' ' <<<"$depends")"
fi
[[ -z $(dpkg-deb -f "$package" Pre-Depends) ]] || fail "the package has Pre-Depends"
# One maintainer script, postrm: after a removal the IBus daemons that ran the input method restart
# (it changes no one's settings). It must be a valid, executable shell script.
control_files=$(dpkg-deb --ctrl-tarfile "$package" | tar -t | sed 's#^\./##' | sed '/^$/d' | sort | tr '\n' ' ')
expect_eq "control files" "$control_files" "control md5sums postrm "
mkdir -p "$work/control"
dpkg-deb -e "$package" "$work/control"
[[ -x $work/control/postrm ]] || fail "postrm is not executable"
sh -n "$work/control/postrm" || fail "postrm is no valid shell script"
# An upgrade leaves the running input method alone.
sh "$work/control/postrm" upgrade || fail "postrm upgrade failed"

# --- Files against the layout ---------------------------------------------------------------------
input_bundle_files() {  # BUNDLE: the files of an installed input method bundle
  local bundle=$1
  echo "$bundle/Contents/Info.plist"
  echo "$bundle/Contents/MacOS/RuveloInput"
  echo "$bundle/Contents/MacOS/RuveloVoice"
  echo "$bundle/Contents/PlugIns/ruvelo-runtime-torch.so"
  echo "$bundle/Contents/Resources/vocab.json"
  echo "$bundle/Contents/Resources/syllable_pairs.tsv"
  (cd "$source_dir/input-method/resources" && find MyanmarASR.mlmodelc -type f) |
    sed "s#^#$bundle/Contents/Resources/#"
}
expected=$(
  {
    input_bundle_files /usr/lib/ruvelo/RuveloInput.app
    input_bundle_files /usr/lib/ruvelo/Ruvelo.app/Contents/Library/InputMethods/RuveloInput.app
    echo /usr/lib/ruvelo/Ruvelo.app/Contents/Info.plist
    echo /usr/lib/ruvelo/Ruvelo.app/Contents/MacOS/Ruvelo
    echo /usr/bin/ruvelo-cli
    echo "/usr/bin/ruvelo-setup -> ../lib/ruvelo/Ruvelo.app/Contents/MacOS/Ruvelo"
    echo /usr/share/ibus/component/com.ruvelo.inputmethod.Ruvelo.xml
    echo /usr/share/applications/com.ruvelo.mac.desktop
    echo /usr/share/icons/hicolor/scalable/apps/com.ruvelo.mac.svg
    echo /usr/share/man/man1/ruvelo-cli.1.gz
    echo /usr/share/man/man1/ruvelo-setup.1.gz
    echo /usr/share/doc/ruvelo/copyright
    echo /usr/share/doc/ruvelo/changelog.Debian.gz
    echo /usr/share/lintian/overrides/ruvelo
  } | sort
)
listing=$(dpkg-deb -c "$package")
actual=$(awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); sub(/^\./, ""); print }' \
  <<<"$listing" | sort)
if [[ $actual != "$expected" ]]; then
  fail "the package's files differ from the layout (< expected, > packaged):"
  diff <(echo "$expected") <(echo "$actual") >&2 || true
fi
# Owned by root, programs executable by all, data read-only.
awk '$2 != "root/root" { print "  not owned by root: " $0 }' <<<"$listing" | grep . >&2 &&
  fail "files not owned by root"
for program in /usr/bin/ruvelo-cli /usr/lib/ruvelo/Ruvelo.app/Contents/MacOS/Ruvelo \
               /usr/lib/ruvelo/RuveloInput.app/Contents/MacOS/RuveloInput \
               /usr/lib/ruvelo/RuveloInput.app/Contents/MacOS/RuveloVoice; do
  grep -q "^-rwxr-xr-x .* \.$program\$" <<<"$listing" || fail "$program is not mode 0755"
done
grep -q "^-rw-r--r-- .* \./usr/lib/ruvelo/RuveloInput.app/Contents/Resources/vocab.json\$" \
  <<<"$listing" || fail "resources are not mode 0644"

# --- The unpacked package ---------------------------------------------------------------------
root=$work/root
dpkg-deb -x "$package" "$root"
installed_program=/usr/lib/ruvelo/RuveloInput.app/Contents/MacOS/RuveloInput
component=$root/usr/share/ibus/component/com.ruvelo.inputmethod.Ruvelo.xml
expect_eq "component exec" "$(sed -n 's#.*<exec>\(.*\)</exec>.*#\1#p' "$component")" \
  "'$installed_program' --ibus"
grep -q '<name>ruvelo</name>' "$component" || fail "the component has no engine named ruvelo"

# The packaged component names /usr; for the unpacked root only its exec path is moved into the
# root, so the daemon starts the unpacked program.
mkdir -p "$work/components"
sed "s#<exec>'/usr/#<exec>'$root/usr/#" "$component" >"$work/components/ruvelo.xml"
export RUVELO_UNPACKED_PROGRAM=$root$installed_program RUVELO_E2E_TYPING=$e2e_typing
export RUVELO_UNPACKED_COMPANION=$root${installed_program%/*}/RuveloVoice RUVELO_E2E_VOICE=$e2e_voice
tones=$source_dir/tests/fixtures/acoustic
# shellcheck disable=SC2016
if ! RUVELO_TEST_CAPTURE_FILE=$tones/tone-sample.wav RUVELO_TEST_CAPTURE_SPEED=8 \
     RUVELO_TEST_RESOURCES=$tones/tone "$ibus_session" "$work/components" bash -c '
    set -euo pipefail
    engines=$(ibus list-engine)
    grep -qw ruvelo <<<"$engines" || { echo "ibus list-engine does not list ruvelo" >&2; exit 1; }
    "$RUVELO_E2E_TYPING" --gtest_brief=1 \
      --gtest_filter="Words/TypingThroughIbus.MakesTheControllersClientCalls/Myanmar"
    "$RUVELO_E2E_VOICE" --gtest_brief=1 \
      --gtest_filter="VoiceThroughIbus.OptionVStartsAndReturnTypesTheRecognisedTextIntoTheSameClient"
    # The engine that typed and the companion that listened are the unpacked programs, not build
    # tree copies.
    programs=$(for process in /proc/[0-9]*; do readlink "$process/exe" 2>/dev/null || true; done)
    grep -qxF "$RUVELO_UNPACKED_PROGRAM" <<<"$programs" ||
      { echo "the unpacked RuveloInput is not running" >&2; exit 1; }
    grep -qxF "$RUVELO_UNPACKED_COMPANION" <<<"$programs" ||
      { echo "the unpacked RuveloVoice is not running" >&2; exit 1; }'; then
  fail "typing jrefrm and dictating through IBus with the unpacked package"
fi

# The setup app through its link: it finds its bundle, reports, and leaves the desktop entry to
# the package's (with the root's share folder as the system's data folder).
mkdir -p "$work/home"
status=$(env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$work/home" XDG_DATA_DIRS="$root/usr/share" \
           GSETTINGS_BACKEND=memory DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
           "$root/usr/bin/ruvelo-setup" --status 2>"$work/stderr") ||
  fail "ruvelo-setup --status: $(cat "$work/stderr")"
grep -q '"installed": false' <<<"$status" || fail "ruvelo-setup --status printed '$status'"
[[ ! -e $work/home/.local/share/applications/com.ruvelo.mac.desktop ]] ||
  fail "the setup app wrote a desktop entry of its own beside the package's"

# ruvelo-cli from the unpacked root, with the model and runtime module of that root.
cli=$root/usr/bin/ruvelo-cli
expect_eq "ruvelo-cli type --text jrefrm" "$("$cli" type --text jrefrm)" "မြန်မာ"
sample=$source_dir/input-method/resources/demo/speech-3.wav
heard=$("$cli" transcribe "$sample" 2>"$work/stderr") || fail "transcribe: $(cat "$work/stderr")"
[[ -n $heard ]] || fail "transcribe with the unpacked model typed nothing"

# Without the runtime module, or with a module whose library is missing (libtorch not installed),
# voice commands say so and typing still works.
expect_not_installed() {  # WHAT
  local status=0
  "$cli" transcribe "$sample" >/dev/null 2>"$work/stderr" || status=$?
  expect_eq "$1: transcribe exit status" "$status" 2
  grep -q "voice typing runtime is not installed" "$work/stderr" ||
    fail "$1: no clear message: $(cat "$work/stderr")"
}
for bundle in "$root"/usr/lib/ruvelo/RuveloInput.app \
              "$root"/usr/lib/ruvelo/Ruvelo.app/Contents/Library/InputMethods/RuveloInput.app; do
  rm "$bundle/Contents/PlugIns/ruvelo-runtime-torch.so"
done
expect_not_installed "no runtime module"
cp "$absent_module" "$root/usr/lib/ruvelo/RuveloInput.app/Contents/PlugIns/ruvelo-runtime-torch.so"
expect_not_installed "a runtime module whose library is missing"
grep -q "libruvelo-absent-dependency.so" "$work/stderr" || fail "the missing library is not named"
expect_eq "typing without the runtime" "$("$cli" type --text jrefrm)" "မြန်မာ"

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package checks passed: $(basename "$package")"
