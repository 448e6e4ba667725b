#!/usr/bin/env bash
# Lintian on the package built by build_package.sh: any error or warning that the package's
# overrides do not cover fails.
# Usage: lintian_package.sh OUT_DIR
set -euo pipefail
package=$(ls "$1"/ruvelo_*_amd64.deb)
lintian --fail-on error,warning --tag-display-limit 0 "$package"
