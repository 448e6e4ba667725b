#!/usr/bin/env bash
# Checks the Debian packages built by build_package.sh (ruvelo, ruvelo-common, ibus-ruvelo and,
# where the addon is built, fcitx5-ruvelo): their control data, their files against the installed
# layout, that each package's programs need only its own dependencies (an IBus user installs no
# fcitx5 library, an fcitx5 user no IBus library), that they upgrade the single package of earlier
# builds (in a dpkg database of their own), and the programs of the IBus packages unpacked into a
# temporary root (dpkg-deb -x):
# a private ibus-daemon given that root's component lists "ruvelo", types jrefrm as မြန်မာ
# through the unpacked input method and dictates the tone sample through the unpacked voice
# companion (with the tone test model); the unpacked ruvelo-cli types, transcribes with the unpacked
# model and runtime module, and says plainly that the voice typing runtime is not installed when
# the module, or a library it needs, is missing.
# With the fcitx5 package, a private fcitx5 given the unpacked addon (ruvelo-common and
# fcitx5-ruvelo unpacked into a root of their own) loads it and types jrefrm as မြန်မာ through it.
# Usage: package_test.sh OUT_DIR BUILD_DIR SOURCE_DIR IBUS_SESSION E2E_TYPING_TESTS ABSENT_MODULE
#                        E2E_VOICE_TESTS [FCITX5_SESSION FCITX5_TYPING_TESTS]
set -euo pipefail
out_dir=$1 build_dir=$2 source_dir=$3 ibus_session=$4 e2e_typing=$5 absent_module=$6 e2e_voice=$7
fcitx5_session=${8:-} fcitx5_typing=${9:-}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_eq() {  # WHAT ACTUAL EXPECTED
  [[ $2 == "$3" ]] || fail "$1: got '$2', expected '$3'"
}

work=$(mktemp -d /tmp/ruvelo-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# --- Control data: names, the bundles' version, dependencies -------------------------------------
plist_value() {  # KEY: the string after <key>KEY</key> in the built input method's Info.plist
  sed -n "/<key>$1<\/key>/{n;s/.*<string>\(.*\)<\/string>.*/\1/p}" \
    "$build_dir/RuveloInput.app/Contents/Info.plist"
}
version="$(plist_value CFBundleShortVersionString)-$(plist_value CFBundleVersion)"
packages=(ruvelo ruvelo-common ibus-ruvelo)
# The fcitx5 package is made where the addon is built.
[[ -f $build_dir/RuveloInput.app/Contents/Fcitx5/ruvelo.so ]] && packages+=(fcitx5-ruvelo)
declare -A deb
for name in "${packages[@]}"; do
  deb[$name]=$out_dir/${name}_${version}_amd64.deb
  [[ -f ${deb[$name]} ]] || fail "no package file $(basename "${deb[$name]}")"
done
extra=$(cd "$out_dir" && ls ./*.deb | sed 's#^\./##' | grep -v -x -F -f <(for n in "${packages[@]}"; do echo "${n}_${version}_amd64.deb"; done) || true)
[[ -z $extra ]] || fail "packages beyond the split: $extra"
((failures == 0)) || exit 1

# One package name per line, alternatives and versions dropped.
names() { tr ',' '\n' | sed -e 's/|.*//' -e 's/(.*//' -e 's/[[:space:]]//g' | sed '/^$/d' | sort -u; }
field() { dpkg-deb -f "${deb[$1]}" "$2"; }
for name in "${packages[@]}"; do
  expect_eq "$name: Package" "$(field "$name" Package)" "$name"
  expect_eq "$name: Version" "$(field "$name" Version)" "$version"
  expect_eq "$name: Architecture" "$(field "$name" Architecture)" amd64
  expect_eq "$name: Source" "$(field "$name" Source)" ruvelo
  [[ -z $(field "$name" Pre-Depends) ]] || fail "$name has Pre-Depends"
  # No maintainer scripts but the framework packages' postrm (below): nothing is changed for users
  # from root.
  scripts=""
  [[ $name == ibus-ruvelo || $name == fcitx5-ruvelo ]] && scripts="postrm "
  control_files=$(dpkg-deb --ctrl-tarfile "${deb[$name]}" | tar -t | sed 's#^\./##' | sed '/^$/d' | sort | tr '\n' ' ')
  expect_eq "$name: control files" "$control_files" "control md5sums $scripts"
done
expect_eq "ruvelo: Depends" "$(field ruvelo Depends)" \
  "ruvelo-common (= $version), ibus-ruvelo (= $version) | fcitx5-ruvelo (= $version)"
expect_eq "ruvelo: Section" "$(field ruvelo Section)" metapackages
for name in ruvelo-common ibus-ruvelo; do
  # They take over the files of the single package of earlier builds.
  expect_eq "$name: Breaks" "$(field "$name" Breaks)" "ruvelo (<< $version)"
  expect_eq "$name: Replaces" "$(field "$name" Replaces)" "ruvelo (<< $version)"
done
common_depends=$(field ruvelo-common Depends | names)
ibus_depends=$(field ibus-ruvelo Depends | names)
# Found by dpkg-shlibdeps in the programs, and what they find at run time.
for needed in libc6 libstdc++6 libglib2.0-0 libqt6core6 libqt6gui6 libqt6quick6 libpulse0 \
              qml6-module-qtquick qml6-module-qtquick-controls; do
  grep -qx "$needed" <<<"$common_depends" ||
    fail "ruvelo-common: Depends lacks $needed: $(tr '\n' ' ' <<<"$common_depends")"
done
for needed in libc6 libibus-1.0-5 ibus ruvelo-common; do
  grep -qx "$needed" <<<"$ibus_depends" ||
    fail "ibus-ruvelo: Depends lacks $needed: $(tr '\n' ' ' <<<"$ibus_depends")"
done
# An IBus user installs no fcitx5 library, an fcitx5 user no IBus library.
grep -q -i -e ibus -e fcitx <<<"$common_depends" &&
  fail "ruvelo-common depends on a framework: $(tr '\n' ' ' <<<"$common_depends")"
grep -q -i fcitx <<<"$ibus_depends" && fail "ibus-ruvelo depends on fcitx5"
if [[ -n ${deb[fcitx5-ruvelo]:-} ]]; then
  fcitx5_depends=$(field fcitx5-ruvelo Depends | names)
  for needed in fcitx5 ruvelo-common libfcitx5core7; do
    grep -qx "$needed" <<<"$fcitx5_depends" ||
      fail "fcitx5-ruvelo: Depends lacks $needed: $(tr '\n' ' ' <<<"$fcitx5_depends")"
  done
  grep -q -i ibus <<<"$fcitx5_depends" && fail "fcitx5-ruvelo depends on IBus"
fi
# libtorch only for the voice runtime module: recommended, never required.
recommends=$(field ruvelo-common Recommends | names)
grep -q '^libtorch' <<<"$recommends" || fail "Recommends lacks libtorch: $(tr '\n' ' ' <<<"$recommends")"
if grep -q -e '^libtorch' -e '^libopenblas' <<<"$common_depends"; then
  fail "Depends requires the voice runtime's libraries: $(tr '\n' ' ' <<<"$common_depends")"
fi
# The framework packages' one maintainer script, postrm: after a removal the IBus daemons that ran
# the input method restart (ibus-ruvelo), each running fcitx5 restarts (fcitx5-ruvelo); it changes
# no one's settings. It must be a valid, executable shell script.
for name in ibus-ruvelo fcitx5-ruvelo; do
  [[ -n ${deb[$name]:-} ]] || continue
  mkdir -p "$work/control-$name"
  dpkg-deb -e "${deb[$name]}" "$work/control-$name"
  script=$work/control-$name/postrm
  [[ -x $script ]] || fail "$name: postrm is not executable"
  sh -n "$script" || fail "$name: postrm is no valid shell script"
  # An upgrade leaves the running input method alone.
  sh "$script" upgrade || fail "$name: postrm upgrade failed"
done

# --- Files against the layout ---------------------------------------------------------------------
shared_bundle_files() {  # BUNDLE: ruvelo-common's files of an installed input method bundle
  local bundle=$1
  echo "$bundle/Contents/Info.plist"
  echo "$bundle/Contents/MacOS/RuveloVoice"
  echo "$bundle/Contents/PlugIns/ruvelo-runtime-torch.so"
  echo "$bundle/Contents/Resources/vocab.json"
  echo "$bundle/Contents/Resources/syllable_pairs.tsv"
  (cd "$source_dir/input-method/resources" && find MyanmarASR.mlmodelc -type f) |
    sed "s#^#$bundle/Contents/Resources/#"
}
package_docs() {  # PACKAGE
  echo "/usr/share/doc/$1/copyright"
  echo "/usr/share/doc/$1/changelog.Debian.gz"
  echo "/usr/share/lintian/overrides/$1"
}
input=/usr/lib/ruvelo/RuveloInput.app
carried=/usr/lib/ruvelo/Ruvelo.app/Contents/Library/InputMethods/RuveloInput.app
expected_files() {  # PACKAGE
  case $1 in
    ruvelo) package_docs ruvelo ;;
    ruvelo-common)
      shared_bundle_files $input
      shared_bundle_files $carried
      echo /usr/lib/ruvelo/Ruvelo.app/Contents/Info.plist
      echo /usr/lib/ruvelo/Ruvelo.app/Contents/MacOS/Ruvelo
      echo /usr/lib/ruvelo/Ruvelo.app/Contents/Resources/com.ruvelo.mac.desktop
      echo /usr/bin/ruvelo-cli
      echo "/usr/bin/ruvelo-setup -> ../lib/ruvelo/Ruvelo.app/Contents/MacOS/Ruvelo"
      echo /usr/share/applications/com.ruvelo.mac.desktop
      echo /usr/share/icons/hicolor/scalable/apps/com.ruvelo.mac.svg
      echo /usr/share/man/man1/ruvelo-cli.1.gz
      echo /usr/share/man/man1/ruvelo-setup.1.gz
      echo /usr/share/locale/my/LC_MESSAGES/ruvelo.mo
      package_docs ruvelo-common ;;
    ibus-ruvelo)
      echo $input/Contents/MacOS/RuveloInput
      echo $carried/Contents/MacOS/RuveloInput
      echo /usr/lib/ruvelo/Ruvelo.app/Contents/PlugIns/ruvelo-setup-ibus.so
      echo /usr/share/ibus/component/com.ruvelo.inputmethod.Ruvelo.xml
      package_docs ibus-ruvelo ;;
    fcitx5-ruvelo)
      echo "$(pkg-config --variable=libdir Fcitx5Core)/fcitx5/ruvelo.so"
      echo /usr/share/fcitx5/addon/ruvelo.conf
      echo /usr/share/fcitx5/inputmethod/ruvelo.conf
      package_docs fcitx5-ruvelo ;;
  esac
}
for name in "${packages[@]}"; do
  expected=$(expected_files "$name" | sort)
  listing=$(dpkg-deb -c "${deb[$name]}")
  actual=$(awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); sub(/^\./, ""); print }' \
    <<<"$listing" | sort)
  if [[ $actual != "$expected" ]]; then
    fail "$name: the files differ from the layout (< expected, > packaged):"
    diff <(echo "$expected") <(echo "$actual") >&2 || true
  fi
  # Owned by root, programs executable by all, data read-only.
  awk '$2 != "root/root" { print "  not owned by root: " $0 }' <<<"$listing" | grep . >&2 &&
    fail "$name: files not owned by root"
done
grep_listing() { grep -q "$2" <<<"$(dpkg-deb -c "${deb[$1]}")"; }
for program in /usr/bin/ruvelo-cli /usr/lib/ruvelo/Ruvelo.app/Contents/MacOS/Ruvelo \
               $input/Contents/MacOS/RuveloVoice; do
  grep_listing ruvelo-common "^-rwxr-xr-x .* \.$program\$" || fail "$program is not mode 0755"
done
grep_listing ibus-ruvelo "^-rwxr-xr-x .* \.$input/Contents/MacOS/RuveloInput\$" ||
  fail "RuveloInput is not mode 0755"
grep_listing ruvelo-common "^-rw-r--r-- .* \.$input/Contents/Resources/vocab.json\$" ||
  fail "resources are not mode 0644"

# --- Each package's programs need only its declared dependencies ---------------------------------
# Every package unpacked alone; for each ELF file in it, the packages that own the libraries it
# names (readelf's NEEDED, found with ldd) must be among its Depends, or Recommends for the voice
# runtime module; and ldd's whole closure holds no library of the other framework.
depends_of() { field "$1" Depends | names; field "$1" Recommends | names; }
for name in "${packages[@]}"; do
  alone=$work/alone-$name
  dpkg-deb -x "${deb[$name]}" "$alone"
  allowed=$(depends_of "$name")
  case $name in
    ibus-ruvelo) forbidden='libFcitx5' ;;
    fcitx5-ruvelo) forbidden='libibus' ;;
    *) forbidden='libibus|libFcitx5' ;;
  esac
  while IFS= read -r elf; do
    [[ $(head -c 4 "$elf" | od -An -c | tr -d ' ') == 177ELF ]] || continue
    resolved=$(ldd "$elf" 2>&1 | awk '/=>/ { print $1, $3 }')
    if grep -q -E "$forbidden" <<<"$resolved"; then
      fail "$name: ${elf#"$alone"} loads $(grep -E "$forbidden" <<<"$resolved" | tr '\n' ' ')"
    fi
    for needed in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      [[ $needed == ld-linux-* ]] && continue  # the dynamic loader, libc6's
      path=$(awk -v lib="$needed" '$1 == lib { print $2 }' <<<"$resolved")
      [[ -n $path && $path != "not" ]] || { fail "$name: ${elf#"$alone"} needs $needed, not found"; continue; }
      # dpkg knows a library by the path its package installed (/lib or /usr/lib).
      owner=$( (dpkg -S "$path" || dpkg -S "$(readlink -f "$path")") 2>/dev/null |
               sed -n '1s/:.*//p' || true)
      grep -qx "${owner%%:*}" <<<"$allowed" ||
        fail "$name: ${elf#"$alone"} needs $needed of ${owner:-no package}, not a dependency"
    done
  done < <(find "$alone" -type f)
done

# --- An upgrade from the single package of earlier builds ----------------------------------------
# A stand-in for the single package ruvelo (version 0.1.0-1) with files that are now ruvelo-common's
# and ibus-ruvelo's, installed into a dpkg database of its own (dpkg --root, dependencies not
# checked); the new packages then take its files over (Breaks and Replaces) and own them.
upgrade=$work/upgrade
mkdir -p "$upgrade/old/DEBIAN" "$upgrade/root/var/lib/dpkg/info" "$upgrade/root/var/lib/dpkg/updates"
touch "$upgrade/root/var/lib/dpkg/status"
old_files=(/usr/bin/ruvelo-cli $input/Contents/MacOS/RuveloInput $input/Contents/MacOS/RuveloVoice
           /usr/share/ibus/component/com.ruvelo.inputmethod.Ruvelo.xml)
for file in "${old_files[@]}"; do
  mkdir -p "$upgrade/old${file%/*}"
  echo "earlier build" >"$upgrade/old$file"
done
printf 'Package: ruvelo\nVersion: 0.1.0-1\nArchitecture: amd64\nMaintainer: %s\nDescription: %s\n' \
  "Ruvelo developers <packages@ruvelo.org>" "the single package of earlier builds" \
  >"$upgrade/old/DEBIAN/control"
dpkg_root=(dpkg --root="$upgrade/root" --force-depends --force-not-root --force-script-chrootless
           --log=/dev/null)
if dpkg-deb -b "$upgrade/old" "$upgrade/old.deb" >/dev/null &&
   "${dpkg_root[@]}" -i "$upgrade/old.deb" >"$upgrade/log" 2>&1 &&
   "${dpkg_root[@]}" -i "${deb[ruvelo]}" "${deb[ruvelo-common]}" "${deb[ibus-ruvelo]}" \
     >>"$upgrade/log" 2>&1; then
  for file in "${old_files[@]}"; do
    owner=$("${dpkg_root[@]}" -S "$file" 2>/dev/null | sed 's/:.*//')
    case $file in
      */RuveloInput | */ibus/*) expect_eq "after the upgrade, $file's package" "$owner" ibus-ruvelo ;;
      *) expect_eq "after the upgrade, $file's package" "$owner" ruvelo-common ;;
    esac
  done
  expect_eq "after the upgrade, ruvelo's version" \
    "$("${dpkg_root[@]}" -s ruvelo 2>/dev/null | sed -n 's/^Version: //p')" "$version"
else
  fail "upgrading the single package: $(cat "$upgrade/log")"
fi

# --- The unpacked packages for IBus ---------------------------------------------------------
root=$work/root
for name in ruvelo-common ibus-ruvelo ruvelo; do dpkg-deb -x "${deb[$name]}" "$root"; done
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

# --- The unpacked packages for fcitx5 ----------------------------------------------------------
if [[ -n ${deb[fcitx5-ruvelo]:-} ]]; then
  fcitx5_root=$work/fcitx5-root
  for name in ruvelo-common fcitx5-ruvelo ruvelo; do dpkg-deb -x "${deb[$name]}" "$fcitx5_root"; done
  addon_dir=$(pkg-config --variable=libdir Fcitx5Core)/fcitx5
  description=$fcitx5_root/usr/share/fcitx5/addon/ruvelo.conf
  expect_eq "the addon's Library" "$(sed -n 's/^Library=//p' "$description")" ruvelo
  grep -qx 'Addon=ruvelo' "$fcitx5_root/usr/share/fcitx5/inputmethod/ruvelo.conf" ||
    fail "the input method names no addon ruvelo"
  # The packaged descriptions name the library by its name in fcitx5's addon folder; for the
  # unpacked root only that name is made the unpacked library's path.
  mkdir -p "$work/fcitx5-data/addon" "$work/fcitx5-data/inputmethod"
  sed "s#^Library=ruvelo\$#Library=$fcitx5_root$addon_dir/ruvelo#" "$description" \
    >"$work/fcitx5-data/addon/ruvelo.conf"
  cp "$fcitx5_root/usr/share/fcitx5/inputmethod/ruvelo.conf" "$work/fcitx5-data/inputmethod/"
  export RUVELO_UNPACKED_ADDON=$fcitx5_root$addon_dir/ruvelo.so RUVELO_FCITX5_TYPING=$fcitx5_typing
  # shellcheck disable=SC2016
  if ! "$fcitx5_session" "$work/fcitx5-data" bash -c '
      set -euo pipefail
      "$RUVELO_FCITX5_TYPING" --gtest_brief=1 \
        --gtest_filter="Words/TypingThroughFcitx5.TypesWhatTheControllerTypesKeyByKey/*Myanmar"
      # The addon that typed is the unpacked library.
      grep -qF "$RUVELO_UNPACKED_ADDON" "/proc/$RUVELO_E2E_FCITX5_PID/maps" ||
        { echo "fcitx5 has not loaded the unpacked addon" >&2; exit 1; }'; then
    fail "typing jrefrm through fcitx5 with the unpacked package"
  fi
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
grep -q '"framework": "ibus"' <<<"$status" || fail "ruvelo-setup --status printed '$status'"
[[ ! -s $work/stderr ]] || fail "ruvelo-setup --status complained: $(cat "$work/stderr")"
# Without ibus-ruvelo's module (ruvelo-common alone, as beside fcitx5-ruvelo) the setup app still
# reports, and says what to install when IBus is the framework.
setup_module=$root/usr/lib/ruvelo/Ruvelo.app/Contents/PlugIns/ruvelo-setup-ibus.so
mv "$setup_module" "$work/module.so"
status=$(env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$work/home" XDG_DATA_DIRS="$root/usr/share"            GSETTINGS_BACKEND=memory DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent            "$root/usr/bin/ruvelo-setup" --install 2>"$work/stderr") && fail "installed without IBus's module"
grep -q -i "install the ibus-ruvelo package" "$work/stderr" <(echo "$status") ||
  fail "no word of ibus-ruvelo: $status $(cat "$work/stderr")"
[[ ! -e $work/home/.local/share/ruvelo/RuveloInput.app ]] ||
  fail "a copy was installed into the home folder for a framework that cannot serve it"
mv "$work/module.so" "$setup_module"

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
echo "package checks passed: ${packages[*]} $version"
