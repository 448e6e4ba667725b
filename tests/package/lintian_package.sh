#!/usr/bin/env bash
# Lintian on the packages built by build_package.sh: any error or warning that a package's
# overrides do not cover fails.
# Usage: lintian_package.sh OUT_DIR
set -euo pipefail
lintian --fail-on error,warning --tag-display-limit 0 "$1"/*.deb
