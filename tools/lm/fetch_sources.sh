#!/usr/bin/env bash
# Gathers the Burmese text sources into SOURCES_DIR:
#   firefox/                  the Burmese language pack of firefox-esr (installed package)
#   mo/PACKAGE/...            Burmese .mo catalogues of the Debian packages in mo_packages.txt
#                             (downloaded with apt-get download, not installed)
#   cldr/                     CLDR's Burmese locale and annotation files (unicode-cldr-core)
#   icu-burmesedict.txt       ICU's Burmese line-break dictionary (libicu's built-in data)
#   tesseract-mya-words.txt   the word list inside tesseract-ocr-mya's model
#
# Usage: fetch_sources.sh SOURCES_DIR ICU_DICT_WORDS_PROGRAM
# Needs: scripts/install --model-tools (firefox-esr-l10n-my, unicode-cldr-core, tesseract-ocr,
# tesseract-ocr-mya). mo_packages.txt was made with
#   apt-file search -x '^/usr/share/locale/my/LC_MESSAGES/.*\.mo$' | cut -d: -f1 | sort -u
set -euo pipefail
out=$(realpath -m "$1")
icu_dict_words=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out/debs" "$out/mo" "$out/cldr"

rm -rf "$out/firefox"
mkdir -p "$out/firefox"
unzip -q -o /usr/lib/firefox-esr/browser/extensions/langpack-my@firefox-esr.mozilla.org.xpi \
  -d "$out/firefox"

(cd "$out/debs" && apt-get download -qq $(cat "$here/mo_packages.txt") 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
for deb in "$out"/debs/*.deb; do
  pkg=$(dpkg-deb -f "$deb" Package)
  mkdir -p "$out/mo/$pkg"
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$out/mo/$pkg" --wildcards './usr/share/locale/my/*' 2>/dev/null || true
done

cldr=/usr/share/unicode/cldr/common
cp "$cldr/main/my.xml" "$out/cldr/main-my.xml"
cp "$cldr/annotations/my.xml" "$out/cldr/annotations-my.xml"
cp "$cldr/annotationsDerived/my.xml" "$out/cldr/annotations-derived-my.xml"

"$icu_dict_words" burmesedict > "$out/icu-burmesedict.txt"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
combine_tessdata -u /usr/share/tesseract-ocr/5/tessdata/mya.traineddata "$tmp/mya." >/dev/null 2>&1
dawg2wordlist "$tmp/mya.lstm-unicharset" "$tmp/mya.lstm-word-dawg" "$out/tesseract-mya-words.txt" \
  >/dev/null 2>&1
echo "sources in $out: $(find "$out/mo" -name '*.mo' | wc -l) .mo catalogues," \
  "$(wc -l < "$out/icu-burmesedict.txt") ICU words, $(wc -l < "$out/tesseract-mya-words.txt") tesseract words"
