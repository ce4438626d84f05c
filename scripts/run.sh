#!/usr/bin/env bash
# Builds the program and starts it on a demo "USB stick" in the build tree, beside a demo
# family tree it can archive (tools/demo_genealogy.h). Without a display it says so and
# writes screenshots of every window instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
scripts/build.sh default
bin=build/default
stick=$(tools/make_demo_stick.sh "$bin")
# A demo family tree to archive and restore: the genealogy program's settings and data
# file on drive C: of a Wine-style prefix in the build tree.
export WINEPREFIX="$PWD/$bin/demo-wine"
datafile=$("$bin/tools/make_demo_genealogy" "$WINEPREFIX")
echo "Demo family tree: $datafile (drive C: is $WINEPREFIX/drive_c)" >&2
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: writing screenshots of every window to $bin/screenshots instead." >&2
  exec "$bin/tools/screenshots" "$bin/screenshots"
fi
exec "$stick/ArchiwumKW.run"
