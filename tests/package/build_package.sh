#!/usr/bin/env bash
# Builds the Debian packages of the build tree into OUT_DIR (emptied first) with cpack: ruvelo,
# ruvelo-common, ibus-ruvelo and, where the fcitx5 addon is built, fcitx5-ruvelo.
# Usage: build_package.sh BUILD_DIR OUT_DIR
set -euo pipefail
build_dir=$1
out_dir=$2
rm -rf "$out_dir"
mkdir -p "$out_dir"
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$out_dir" >"$out_dir/cpack.log" 2>&1 || {
  cat "$out_dir/cpack.log" >&2
  exit 1
}
ls "$out_dir"/*.deb
