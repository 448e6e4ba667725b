#!/usr/bin/env bash
# Fails unless msgfmt --check accepts PO and reports no untranslated and no fuzzy message.
# Usage: complete.sh PO
set -euo pipefail
report=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$1" 2>&1) || { echo "$report" >&2; exit 1; }
echo "$1: $report"
if [[ $report == *untranslated* || $report == *fuzzy* || $report != *" translated message"* ]]; then
  echo "$1 is not complete" >&2
  exit 1
fi
